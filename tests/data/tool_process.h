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

// Runs the tool with `args` after "--data <programFolder>", `input` on stdin. With `uid` set,
// the tool runs as that user (and its group).
Run Query(const std::string& programFolder, const std::vector<std::string>& args,
          const std::string& input = "", uid_t uid = static_cast<uid_t>(-1));

// The tool in `batch` mode, fed one line at a time.
class Batch {
  public:
    explicit Batch(const std::string& programFolder);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    // Sends a line and returns the line printed in answer (without its LF; empty at the end).
    std::string Ask(const std::string& line);
    // Closes stdin and returns the exit code.
    int Finish();

  private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string pending_;
};

}  // namespace tool_process
