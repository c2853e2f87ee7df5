/*
 * Gives tests control over their surroundings, their child processes and the windows those open.
 * Children are started with posix_spawn from copied argument and environment lists; a Process then
 * owns the pid, reaps it once and remembers the result. Capture runs a short command to its end,
 * and both the X server's readiness check and the Desktop calls go through it, with one xdotool
 * run for each query or key. PortableCopyTest joins the parts: it copies the built folder and
 * builds the entries that point a started copy at the test's own display and temporary folder.
 * Timeouts are measured on the steady clock, so changes to the wall clock do not affect them.
 */
#include "test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <utility>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace apptest {
namespace fs = std::filesystem;

// The old value is copied before setenv, which may invalidate the pointer getenv gave. An empty
// old_ means the variable was unset, which is not the same as set to an empty string.
ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value) {
        ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    if (old_) {
        ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

// The old folder is stored first. If the change throws, the object never existed, its destructor
// does not run, and the working directory is unchanged.
ScopedCwd::ScopedCwd(const std::string& path) : old_(fs::current_path()) {
    fs::current_path(path);
}

// Uses the overload with an error code, because an exception leaving a destructor would end the
// program, for instance when the old folder has been deleted.
ScopedCwd::~ScopedCwd() {
    std::error_code ec;
    fs::current_path(old_, ec);
}

void WriteScript(const std::string& path, const std::string& body) {
    WriteFile(path, "#!/bin/sh\n" + body + "\n", 0755);
}

// The chmod is needed because the umask cuts the mode of new folders: 0777 under umask 022 would
// come out as 0755. It also applies to a folder that already existed, but not to parents created
// on the way.
void MakeDirs(const std::string& path, mode_t mode) {
    fs::create_directories(path);
    ::chmod(path.c_str(), mode);
}

void CopyFile(const std::string& from, const std::string& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

namespace {

// Builds the null-terminated array that the spawn calls expect. The pointers lead into the given
// strings, so those must outlive the array and stay unchanged; callers pass copies of their own
// because the elements are not const.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace

// Drops inherited entries whose name is given, then appends the given ones. With PATH=/bin and
// TMPDIR=/a inherited, passing TMPDIR=/b yields PATH=/bin, TMPDIR=/b.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& mine : entries) {
            if (mine.substr(0, mine.find('=')) == name) replaced = true;
        }
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), entries.begin(), entries.end());
    return env;
}

// Takes the file as a path, with no search through PATH, and passes it as argv[0] too. Throws when
// the start fails, so a constructed object has a child.
Process::Process(const std::string& file, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const std::string& cwd) {
    std::vector<std::string> argv{file};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envCopy = env;
    auto argvP = Pointers(argv);
    auto envP = Pointers(envCopy);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The change of folder happens in the child before the exec, so a relative file name is
    // resolved from cwd; the test's own folder stays as it is.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    // The error comes back as the return value, not through errno.
    const int rc = posix_spawn(&pid_, file.c_str(), &actions, nullptr, argvP.data(), envP.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + file);
}

// The source gives up its pid, so its destructor does not kill the child that now belongs to the
// new object.
Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(other.status_) {}

Process::~Process() {
    Kill();
}

// Once a status is stored, waitpid is not called again: the pid has been reaped and the system may
// give it to another process. An exit with code 3 gives 3, death by SIGKILL gives -9.
std::optional<int> Process::Poll() {
    if (status_ || pid_ <= 0) return status_;
    int status = 0;
    const pid_t rc = ::waitpid(pid_, &status, WNOHANG);
    if (rc == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    return status_;
}

std::optional<int> Process::Wait(std::chrono::milliseconds timeout) {
    WaitUntil([this] { return Poll().has_value(); }, timeout);
    return status_;
}

// Polling first keeps the true exit code of a child that ended by itself, and avoids signalling a
// pid already reaped.
void Process::Kill() {
    if (pid_ <= 0 || Poll()) return;
    ::kill(pid_, SIGKILL);
    // SIGKILL cannot be caught or ignored, so a wait without a timeout is acceptable here; it also
    // keeps the child from staying a zombie.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = -SIGKILL;
}

// argv must not be empty; its first element is looked up in PATH. A failed start, a timeout, a
// signal and a nonzero exit code all give nullopt, while success without output gives an empty
// string.
std::optional<std::string> Capture(const std::vector<std::string>& argv,
                                   const std::vector<std::string>& env,
                                   std::chrono::milliseconds timeout) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child, except for the copy that dup2 puts on
    // descriptor 1, where the flag is cleared.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    std::vector<std::string> argvCopy = argv;
    std::vector<std::string> envCopy = env;
    auto argvP = Pointers(argvCopy);
    auto envP = Pointers(envCopy);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid = -1;
    const int rc =
        posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, argvP.data(), envP.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    std::string out;
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Each round empties the pipe before looking at the child. Otherwise a child with more output
    // than the pipe holds would block in write and run into the timeout.
    while (!ended) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
        // The end is taken from the process, not from end of file, so a grandchild that keeps
        // stdout open cannot hold this up. The extra read collects what was written between the
        // last read and the exit.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
        } else if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ::close(fds[0]);
            return std::nullopt;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ::close(fds[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

int UnreapedChildren() {
    int count = 0;
    // With an error code, an unreadable /proc yields an empty loop and a count of 0 instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string stat = ReadFile(entry.path().string() + "/stat");
        // "pid (name) state ppid ...": the name may hold spaces, so read after the last ")".
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        // For "42 (a b) Z 7" this leaves " Z 7", read as state Z and parent 7.
        std::istringstream fields(stat.substr(close + 1));
        char state = 0;
        long parent = 0;
        fields >> state >> parent;
        if (state == 'Z' && parent == ::getpid()) ++count;
    }
    return count;
}

namespace {

// Starts Xvfb on the given display and waits until it says it is ready; nullopt when it
// could not take that display.
std::optional<Process> StartXvfb(int number, const std::string& screen) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Xvfb writes its display number and a newline to the descriptor named after -displayfd once
    // it accepts clients, so that line serves as the ready signal.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argv{"Xvfb",       ":" + std::to_string(number),
                                  "-displayfd", "3",
                                  "-screen",    "0",
                                  screen,       "-nolisten",
                                  "tcp",        "-noreset"};
    std::vector<std::string> env = EnvironmentWith({});
    auto argvP = Pointers(argv);
    auto envP = Pointers(env);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argvP.data(), envP.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        throw std::runtime_error("cannot start Xvfb");
    }
    // From here on the object owns the server, so leaving the function without returning it also
    // ends the process.
    Process server(pid);
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    while (said.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        char buffer[32];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            said.append(buffer, n);
        } else if (n == 0) {
            // End of file: the parent has closed its own write end, so the server closed the pipe
            // or ended without reporting, and waiting longer is pointless.
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ::close(fds[0]);
    if (said.find('\n') == std::string::npos) {
        server.Stop(std::chrono::seconds(5));
        return std::nullopt;
    }
    return server;
}

}  // namespace

XServer::XServer(const std::string& screen) {
    // Tests run side by side, each with its own server; numbers are drawn from a wide range
    // so two tests seldom race for the same one. The server must not reset when its last
    // client leaves (a killed copy, a finished xdotool): a program connecting during the
    // reset is refused.
    std::mt19937 draw(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<int> numbers(100, 30000);
    // Each failed attempt draws a new number; after ten the constructor throws.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int number = numbers(draw);
        auto server = StartXvfb(number, screen);
        if (!server) continue;
        const std::string display = ":" + std::to_string(number);
        // The ready line is not taken as enough: a real client must also get an answer on this
        // display before the server is accepted.
        if (!Capture({"xdotool", "getdisplaygeometry"}, EnvironmentWith({"DISPLAY=" + display}),
                     std::chrono::seconds(10))) {
            server->Stop(std::chrono::seconds(5));
            continue;
        }
        // Moving leaves the local object without a pid, so its destructor does not stop the server
        // just accepted.
        server_.emplace(std::move(*server));
        display_ = display;
        return;
    }
    throw std::runtime_error("Xvfb did not start");
}

XServer::~XServer() {
    // A clean end lets it remove its lock file and socket.
    if (server_) server_->Stop(std::chrono::seconds(5));
}

// The pid must be a child of this process, because waitpid works on no other.
Process::Process(pid_t pid) : pid_(pid) {}

// Sends SIGTERM first so the program can clean up, and turns to Kill only when Wait runs out of
// time.
void Process::Stop(std::chrono::milliseconds timeout) {
    if (pid_ <= 0 || Poll()) return;
    ::kill(pid_, SIGTERM);
    if (!Wait(timeout)) Kill();
}

void CopyPortableFolder(const std::string& dist, const std::string& app) {
    MakeDirs(app + "/data");
    MakeDirs(app + "/sub_program");
    for (const char* file : {"Sorvinda", "data/JIGYOSYO.CSV", "data/about.dat",
                             "sub_program/version_checker", "sub_program/edition.txt"}) {
        // Files the build did not make are skipped without an error, so a missing program shows
        // only when a test tries to start it.
        if (Exists(dist + "/" + file)) CopyFile(dist + "/" + file, app + "/" + file);
    }
}

// The name goes into a regular expression between ^ and $, so "Error" does not match "Error 2",
// while ".*" matches any title. With --all a window must meet both the name and the pid condition.
std::vector<std::string> Desktop::Windows(const std::string& name, pid_t pid) const {
    std::vector<std::string> argv{"xdotool",       "search", "--all",
                                  "--onlyvisible", "--name", "^" + name + "$"};
    if (pid > 0) argv.insert(argv.begin() + 2, {"--pid", std::to_string(pid)});
    // xdotool fails when nothing matches, so nullopt is read as an empty list.
    const auto out = Capture(argv, env_, std::chrono::seconds(10));
    std::vector<std::string> ids;
    std::istringstream lines(out.value_or(""));
    for (std::string id; std::getline(lines, id);) {
        if (!id.empty()) ids.push_back(id);
    }
    return ids;
}

std::string Desktop::WaitForWindow(const std::string& name, pid_t pid,
                                   std::chrono::milliseconds timeout) const {
    std::string found;
    WaitUntil(
        [&] {
            const auto ids = Windows(name, pid);
            if (!ids.empty()) found = ids.front();
            return !found.empty();
        },
        timeout);
    return found;
}

void Desktop::Keys(const std::string& window, const std::vector<std::string>& keys) const {
    // With --sync xdotool returns only once the focus has moved; Capture's limit bounds that wait.
    Capture({"xdotool", "windowfocus", "--sync", window}, env_, std::chrono::seconds(10));
    // A window just mapped may not take keys yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const auto& key : keys) {
        Capture({"xdotool", "key", key}, env_, std::chrono::seconds(10));
        // Gives the program time to react, for example to open a dialog, before the next key
        // arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
}

// Compares ids as the text xdotool prints, so pass one obtained from Windows or WaitForWindow.
// Only visible windows are listed, so a hidden one counts as gone.
bool Desktop::Gone(const std::string& window) const {
    const auto ids = Windows(".*");
    return std::find(ids.begin(), ids.end(), window) == ids.end();
}

// Each round presses Return and gives the box two seconds to vanish before trying again. The
// timeout is checked between rounds, so the call can last somewhat longer than asked.
void Desktop::Answer(const std::string& box, std::chrono::milliseconds timeout) const {
    WaitUntil(
        [&] {
            Keys(box, {"Return"});
            return WaitUntil([&] { return Gone(box); }, std::chrono::seconds(2));
        },
        timeout);
}

}  // namespace apptest

namespace apptest {

void PortableCopyTest::SetUp() {
    MakeDirs(root / "tmp", 0700);
    CopyPortableFolder(SORVINDA_DIST_DIR, App());
    MakeDirs(root / "elsewhere");
}

// A default is left out when `more` has the same name. With {"TMPDIR=/b"} the display, runtime
// folder and Qt platform stay as they are and TMPDIR=/b comes last.
std::vector<std::string> PortableCopyTest::DesktopEntries(
    const std::vector<std::string>& more) const {
    std::vector<std::string> all;
    for (const std::string& entry :
         {"DISPLAY=" + x.display(), "XDG_RUNTIME_DIR=" + root / "tmp", "TMPDIR=" + root / "tmp",
          std::string("QT_QPA_PLATFORM=xcb")}) {
        // Keeps the "=" in the name, so an entry such as TMPDIR2=x does not displace TMPDIR.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(more.begin(), more.end(),
                         [&](const std::string& e) { return e.rfind(name, 0) == 0; })) {
            all.push_back(entry);
        }
    }
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

}  // namespace apptest
