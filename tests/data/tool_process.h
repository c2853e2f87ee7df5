#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The query tool run as a process with its arguments passed as they are (no shell).
namespace tool_process {

struct Run {
    int status = -1;  // the exit code, or 128 + signal
    std::string out;
    std::string err;
};

// Who a process runs as; nullopt: as the test itself.
struct User {
    uid_t uid;
    gid_t gid;
};

// Changes to the tool's environment: "NAME=value" sets a variable, a bare "NAME" removes it.
using Environment = std::vector<std::string>;

// Runs the tool with `args` after "--data <programFolder>", `input` on stdin, as `user` when
// one is given (only root can), in the test's environment changed by `environment`.
Run Query(const std::string& programFolder, const std::vector<std::string>& args,
          const std::string& input = "", const User* user = nullptr,
          const Environment& environment = {});
// Runs `command` (a program and its arguments) as it is, `input` on stdin.
Run Exec(const std::vector<std::string>& command, const std::string& input = "");

// The tool in `batch` mode, fed one line at a time.
class Batch {
  public:
    explicit Batch(const std::string& programFolder, const Environment& environment = {},
                   const std::string& tool = SORVINDA_QUERY_TOOL);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    // Sends a line and returns the line printed in answer (without its LF; empty at the end).
    std::string Ask(const std::string& line);
    // Closes stdin and returns the exit code.
    int Finish();
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string pending_;
};

}  // namespace tool_process
