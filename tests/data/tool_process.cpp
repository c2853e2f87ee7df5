/*
 * Runs programs as child processes and collects what they print. Start serves one-shot runs: it
 * passes input and output through files in a temporary folder, waits, and returns status and text,
 * with Query and Exec choosing the command. Batch keeps one child alive on two pipes: Ask trades a
 * line for a line, and Finish closes the pipes and collects the exit status.
 */
#include "tool_process.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "TestFiles.h"

extern char** environ;

namespace tool_process {
namespace {

// The pointers lead into the strings of words, so words must stay alive and unchanged until
// execve, which finds the end by the null pointer.
std::vector<char*> Argv(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

// The test's own environment with the changes applied, made before fork so the child only execs.
std::vector<std::string> EnvironmentWith(const Environment& changes) {
    std::vector<std::string> result;
    for (char** e = environ; *e != nullptr; ++e) result.emplace_back(*e);
    for (const std::string& change : changes) {
        // For a bare name find gives npos and the whole string is the name, so nothing is added
        // back below; NAME= is longer than its name and sets an empty value.
        const std::string name = change.substr(0, change.find('='));
        std::erase_if(result, [&](const std::string& e) { return e.starts_with(name + "="); });
        if (change.size() > name.size()) result.push_back(change);
    }
    return result;
}

// A normal exit with 3 gives 3; death by signal 9 gives 137.
int StatusOf(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

Run Start(std::vector<std::string> words, const std::string& input, const User* user,
          const Environment& environment) {
    // Files take output larger than a pipe holds, so the child does not block while the parent
    // merely waits for it.
    testfiles::TempDir io;
    ::chmod(io.path().c_str(), 0777);
    testfiles::WriteFile(io / "in", input);
    const std::string in = io / "in", out = io / "out", err = io / "err";
    std::vector<std::string> variables = EnvironmentWith(environment);
    auto argv = Argv(words);
    auto envp = Argv(variables);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int i = ::open(in.c_str(), O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (i < 0 || o < 0 || e < 0) ::_exit(126);
        ::dup2(i, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        // Groups go first: once the user is no longer root, the process may not change them.
        if (user != nullptr && (::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 ||
                                ::setuid(user->uid) != 0)) {
            ::_exit(125);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    return {StatusOf(raw), testfiles::ReadFile(out), testfiles::ReadFile(err)};
}

}  // namespace

Run Query(const std::string& programFolder, const std::vector<std::string>& args,
          const std::string& input, const User* user, const Environment& environment) {
    std::vector<std::string> words = {SORVINDA_QUERY_TOOL, "--data", programFolder};
    words.insert(words.end(), args.begin(), args.end());
    return Start(std::move(words), input, user, environment);
}

Run Exec(const std::vector<std::string>& command, const std::string& input) {
    return Start(command, input, nullptr, {});
}

Batch::Batch(const std::string& programFolder, const Environment& environment,
             const std::string& tool) {
    // A tool that died must fail the test, not end it.
    ::signal(SIGPIPE, SIG_IGN);
    // Close-on-exec drops the tool's spare copies of the pipe ends; if it kept the write end of
    // its own stdin, closing in_ would never show it an end of input.
    int toTool[2], fromTool[2];
    if (::pipe2(toTool, O_CLOEXEC) != 0 || ::pipe2(fromTool, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    std::vector<std::string> words = {tool, "--data", programFolder, "batch"};
    std::vector<std::string> variables = EnvironmentWith(environment);
    auto argv = Argv(words);
    auto envp = Argv(variables);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(toTool[0], 0);
        ::dup2(fromTool[1], 1);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(toTool[0]);
    ::close(fromTool[1]);
    in_ = toTool[1];
    out_ = fromTool[0];
}

Batch::~Batch() {
    Finish();
}

std::string Batch::Ask(const std::string& line) {
    const std::string sent = line + "\n";
    if (::write(in_, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) return {};
    for (;;) {
        // One read may bring several lines: from a\nb\n the caller gets a, and b\n waits in
        // pending_ for the next call.
        const size_t lf = pending_.find('\n');
        if (lf != std::string::npos) {
            std::string answer = pending_.substr(0, lf);
            pending_.erase(0, lf + 1);
            return answer;
        }
        char buf[4096];
        const ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0) return {};
        pending_.append(buf, static_cast<size_t>(n));
    }
}

int Batch::Finish() {
    if (pid_ < 0) return -1;
    ::close(in_);
    ::close(out_);
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
    // Marks the child as collected, so the destructor's call after an explicit Finish returns at
    // once and closes nothing twice.
    pid_ = -1;
    return StatusOf(raw);
}

}  // namespace tool_process
