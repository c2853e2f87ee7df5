#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"

namespace apptest {

using testfiles::Exists;
using testfiles::IsDir;
using testfiles::MakeRemovable;
using testfiles::ReadFile;
using testfiles::TempDir;
using testfiles::WriteFile;

// Sets (or with nullopt, removes) an environment variable for the scope.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

class ScopedCwd {
  public:
    explicit ScopedCwd(const std::string& path);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

  private:
    std::string old_;
};

// A shell script made executable.
void WriteScript(const std::string& path, const std::string& body);
void MakeDirs(const std::string& path, mode_t mode = 0755);
// Copies a file keeping its permission bits.
void CopyFile(const std::string& from, const std::string& to);

// Waits for the condition, polling, until the timeout; returns its last value.
template <class F>
bool WaitUntil(F&& condition, std::chrono::milliseconds timeout);

// How many children of this process have ended without being reaped.
int UnreapedChildren();

// A child process with its own environment, killed if still running when dropped.
class Process {
  public:
    Process(const std::string& file, const std::vector<std::string>& args,
            const std::vector<std::string>& env, const std::string& cwd = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    Process(Process&& other) noexcept;
    // Takes charge of a process started elsewhere.
    explicit Process(pid_t pid);

    pid_t pid() const { return pid_; }
    // The exit code, or nullopt while it runs; -signal when it died of a signal.
    std::optional<int> Poll();
    // Waits up to the timeout; nullopt when it still runs.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    void Kill();
    // Asks it to end (SIGTERM), killing it if it has not after the timeout.
    void Stop(std::chrono::milliseconds timeout);

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Runs a command to its end (at most `timeout`) and returns its stdout; nullopt on failure.
std::optional<std::string> Capture(const std::vector<std::string>& argv,
                                   const std::vector<std::string>& env,
                                   std::chrono::milliseconds timeout);

// The environment of this process with the given entries ("NAME=value") put in place.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries);

template <class F>
bool WaitUntil(F&& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Copies the portable folder the build made (`dist`) to `app`: the program, its list, the About
// file when there is one, and the edition checker with its file.
void CopyPortableFolder(const std::string& dist, const std::string& app);

// Finds, and types into, the windows of an X server through xdotool, in environment `env`.
class Desktop {
  public:
    explicit Desktop(std::vector<std::string> env) : env_(std::move(env)) {}

    // The visible windows whose title is exactly `name` (a pattern), of `pid` when given.
    std::vector<std::string> Windows(const std::string& name, pid_t pid = 0) const;
    // The first such window to appear within the timeout; empty when none did.
    std::string WaitForWindow(const std::string& name, pid_t pid,
                              std::chrono::milliseconds timeout) const;
    // Focuses the window and presses the keys one after another.
    void Keys(const std::string& window, const std::vector<std::string>& keys) const;
    bool Gone(const std::string& window) const;
    // Answers a message box with its OK button, again if a key was lost on a busy machine.
    void Answer(const std::string& box, std::chrono::milliseconds timeout) const;

  private:
    std::vector<std::string> env_;
};

// The desktop calls of a test fixture, on the X server its Environment() names.
template <class Fixture>
class DrivesDesktop {
  public:
    static constexpr std::chrono::seconds kWindowTimeout{20};

    Desktop Screen() const { return Desktop(static_cast<const Fixture*>(this)->Environment()); }
    std::vector<std::string> Windows(const std::string& name, pid_t pid = 0) const {
        return Screen().Windows(name, pid);
    }
    std::string WaitForWindow(const std::string& name, pid_t pid = 0) const {
        return Screen().WaitForWindow(name, pid, kWindowTimeout);
    }
    void Keys(const std::string& window, const std::vector<std::string>& keys) const {
        Screen().Keys(window, keys);
    }
    bool Gone(const std::string& window) const { return Screen().Gone(window); }
    void Answer(const std::string& box) const { Screen().Answer(box, kWindowTimeout); }
};

}  // namespace apptest

namespace apptest {

// A private X server on a free display, stopped when dropped. `screen` is Xvfb's
// WIDTHxHEIGHTxDEPTH.
class XServer {
  public:
    explicit XServer(const std::string& screen = "1024x768x24");
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& display() const { return display_; }

  private:
    std::optional<Process> server_;
    std::string display_;
};

}  // namespace apptest

namespace apptest {

// Tests that start copies of the built program: the portable folder copied to <root>/app, a
// private temporary folder <root>/tmp, <root>/elsewhere to start from, and an X server of the
// test's own.
class PortableCopyTest : public ::testing::Test {
  public:
    explicit PortableCopyTest(const std::string& screen = "1024x768x24") : x(screen) {}
    void SetUp() override;

    std::string App() const { return root / "app"; }
    std::string Prefectures() const { return App() + "/data/prefectures"; }
    // What a copy starts with on that server: the display, the temporary folder and the window
    // system, with the entries of `more` ("NAME=value") in place of those of the same name.
    std::vector<std::string> DesktopEntries(const std::vector<std::string>& more = {}) const;
    // This process's environment with those entries.
    std::vector<std::string> DesktopEnvironment(const std::vector<std::string>& more = {}) const {
        return EnvironmentWith(DesktopEntries(more));
    }

    TempDir root;
    XServer x;
};

}  // namespace apptest
