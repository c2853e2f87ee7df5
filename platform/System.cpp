#include "platform/System.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Files.h"

extern char** environ;

namespace platform {
namespace {

// An exclusive flock taken at once, never waiting: 0, or the error (EWOULDBLOCK when another
// process holds it).
int TryLock(int fd, int how) {
    int rc;
    do {
        rc = ::flock(fd, how | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

int TryExclusiveLock(int fd) {
    return TryLock(fd, LOCK_EX);
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string WithTrailingSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// A directory whose entries nobody but root or this user can rename or remove: owned by one
// of them and either not writable by others or sticky.
bool IsSafeParent(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

bool IsOwnDirectory(const std::string& path, mode_t forbidden) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & forbidden) == 0;
}

std::string AbsoluteFromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] != '/') return {};
    return WithoutTrailingSlashes(value);
}

// The values the desktop shell reports for a failed start.
constexpr std::intptr_t kFileNotFound = 2;
constexpr std::intptr_t kPathNotFound = 3;
constexpr std::intptr_t kAccessDenied = 5;
constexpr std::intptr_t kOutOfMemory = 8;
constexpr std::intptr_t kBadFormat = 11;
constexpr std::intptr_t kNoAssociation = 31;
constexpr std::intptr_t kStarted = 42;

std::intptr_t ShellErrorFor(int error) {
    switch (error) {
        case ENOENT:
            return kFileNotFound;
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG:
            return kPathNotFound;
        case EACCES:
        case EPERM:
            return kAccessDenied;
        case ENOMEM:
        case EAGAIN:
            return kOutOfMemory;
        case ENOEXEC:
            return kBadFormat;
        default:
            return kNoAssociation;
    }
}

}  // namespace

bool IsPrivateDirectory(const std::string& path) {
    return IsOwnDirectory(path, S_IWGRP | S_IWOTH);
}

std::string GetTempPath() {
    if (const std::string runtime = AbsoluteFromEnvironment("XDG_RUNTIME_DIR");
        !runtime.empty() && IsPrivateDirectory(runtime)) {
        return WithTrailingSlash(runtime);
    }
    std::string base = AbsoluteFromEnvironment("TMPDIR");
    if (base.empty() || !IsSafeParent(base)) base = "/tmp";
    if (IsPrivateDirectory(base)) return WithTrailingSlash(base);
    if (!IsSafeParent(base)) return {};

    // A shared directory: use a folder of our own in it, made private and checked afterwards,
    // since another user may have planted something under that name first.
    const std::string own = WithTrailingSlash(base) + "sorvinda-" + std::to_string(::geteuid());
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return {};
    if (!IsOwnDirectory(own, S_IRWXG | S_IRWXO)) return {};
    return own + "/";
}

LockFolderState UserLockFolderState() {
    // A fixed place: nothing a session, su or cron sets may move it.
    constexpr const char* kBase = "/tmp";
    LockFolderState state{std::string(kBase) + "/sorvinda-" + std::to_string(::geteuid()), 0};
    if (!IsSafeParent(kBase)) {
        state.error = EPERM;
        return state;
    }
    if (::mkdir(state.folder.c_str(), 0700) != 0 && errno != EEXIST) {
        state.error = errno;
        return state;
    }
    struct stat st {};
    if (::lstat(state.folder.c_str(), &st) != 0) {
        state.error = errno;
    } else if (!S_ISDIR(st.st_mode)) {
        state.error = ENOTDIR;
    } else if (st.st_uid != ::geteuid()) {
        state.error = EPERM;
    } else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        state.error = EACCES;
    }
    return state;
}

std::string UserLockFolder() {
    const LockFolderState state = UserLockFolderState();
    return state.error == 0 ? state.folder + "/" : std::string();
}

InstanceLock::InstanceLock(std::string_view name) : InstanceLock(UserLockFolder(), name) {}

InstanceLock::InstanceLock(const std::string& lockFolder, std::string_view name) {
    const std::string folder = lockFolder.empty() ? lockFolder : WithTrailingSlash(lockFolder);
    if (folder.empty() || name.empty() || name.find('/') != std::string_view::npos) return;
    const std::string path = folder + std::string(name) + ".lock";
    // Close-on-exec: a program we start must not keep the lock alive after we end.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    const int rc = TryExclusiveLock(fd_);
    if (rc == 0) {
        owned_ = true;
    } else if (rc == EWOULDBLOCK) {
        alreadyExists_ = true;
    } else {
        Close();
    }
}

InstanceLock::~InstanceLock() {
    Close();
}

void InstanceLock::Release() {
    if (owned_) ::flock(fd_, LOCK_UN);
    owned_ = false;
}

void InstanceLock::Close() {
    Release();
    // The file itself stays: removing it would let two processes lock two different files.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

FolderLock::FolderLock(const std::string& folder) {
    if (folder.empty()) {
        error_ = ENOENT;
        return;
    }
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    const int rc = TryExclusiveLock(fd_);
    if (rc == 0) {
        owned_ = true;
    } else if (rc == EWOULDBLOCK) {
        heldElsewhere_ = true;
    } else {
        error_ = rc;
    }
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing gives the lock up
}

std::intptr_t ShellExecute(const std::string& file, pid_t* child) {
    if (file.empty()) return kFileNotFound;
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return kOutOfMemory;
    // The child starts with default signal handling and nothing blocked, whatever we changed.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    char* const argv[] = {const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = -1;
    const int error = posix_spawn(&pid, file.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return ShellErrorFor(error);
    if (child != nullptr) *child = pid;
    return kStarted;
}

bool ChildHasEnded(pid_t child) {
    if (child <= 0) return true;
    int status = 0;
    pid_t rc;
    do {
        rc = ::waitpid(child, &status, WNOHANG);
    } while (rc < 0 && errno == EINTR);
    return rc != 0;
}

namespace {

sigset_t EndRequestSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

int RemoveFolderTree(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    return RemoveTree(path);
}

// Waits for a request to end on a thread of its own, so the folder goes however long the main
// thread then waits (reading stdin). Until started, a request waits until the folder is gone:
// a thread started for every run cost prepare 0.8 ms of its 10.5.
class PrivateTemporaryFolder::Watcher {
  public:
    explicit Watcher(std::string folder) : folder_(std::move(folder)) {
        const sigset_t set = EndRequestSignals();
        if (pthread_sigmask(SIG_BLOCK, &set, &previous_) != 0) restored_ = true;
    }
    ~Watcher() {
        Stop();
        Restore();
    }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    void Start() {
        if (restored_ || thread_.joinable()) return;
        const sigset_t set = EndRequestSignals();
        signals_ = ::signalfd(-1, &set, SFD_CLOEXEC);
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        if (signals_ < 0 || stop_ < 0) {
            Close();
            return;
        }
        thread_ = std::thread([this] { Watch(); });
    }

  private:
    void Watch() {
        pollfd fds[2] = {{signals_, POLLIN, 0}, {stop_, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents != 0) return;
            signalfd_siginfo info{};
            if (::read(signals_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
            // The main thread may still be writing into it: remove until it stays gone.
            for (int tries = 0; tries < 100 && RemoveFolderTree(folder_) != ENOENT; ++tries) {
            }
            EndAsSignalled(static_cast<int>(info.ssi_signo));
        }
    }
    void Close() {
        if (signals_ >= 0) ::close(signals_);
        if (stop_ >= 0) ::close(stop_);
        signals_ = stop_ = -1;
    }

  public:
    // Stops watching; a request that comes from now on waits until Restore.
    void Stop() {
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            while (::write(stop_, &one, sizeof one) < 0 && errno == EINTR) {
            }
            thread_.join();
        }
        Close();
    }
    // Gives the signals back once the folder is gone: one that came meanwhile acts now.
    void Restore() {
        if (restored_) return;
        restored_ = true;
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

  private:
    bool restored_ = false;
    std::string folder_;
    sigset_t previous_{};
    int signals_ = -1;
    int stop_ = -1;
    std::thread thread_;
};

namespace {

// A folder's descriptor, opened without following a link, with a lock taken at once; -1 when
// the folder cannot be opened or the lock is held.
int LockedFolder(const std::string& path, int how) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (TryLock(fd, how) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool StillNamed(int fd, const std::string& path) {
    struct stat mine {
    }, there{};
    return ::fstat(fd, &mine) == 0 && ::lstat(path.c_str(), &there) == 0 &&
           mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

// Removes the folders of `prefix` in `base` that are this user's and whose lock is free.
void RemoveAbandoned(const std::string& base, std::string_view prefix) {
    DIR* dir = ::opendir(base.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() > prefix.size() && name.starts_with(prefix)) names.emplace_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        const std::string path = base + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
            continue;
        }
        const int fd = LockedFolder(path, LOCK_EX);
        if (fd < 0) continue;
        if (StillNamed(fd, path)) RemoveFolderTree(path);
        ::close(fd);
    }
}

}  // namespace

PrivateTemporaryFolder::PrivateTemporaryFolder(std::string_view prefix) {
    const std::string base = GetTempPath();
    if (base.empty()) {
        error_ = EACCES;
        return;
    }
    RemoveAbandoned(base, prefix);
    for (int tries = 0; tries < 100 && lock_ < 0; ++tries) {
        std::string pattern = base + std::string(prefix) + "XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            error_ = errno;
            return;
        }
        // Shared, so that only a run that finds it free takes it for abandoned. Another run may
        // have taken and removed the folder before the lock: then it is made again.
        const int fd = LockedFolder(pattern, LOCK_SH);
        if (fd >= 0 && StillNamed(fd, pattern)) {
            lock_ = fd;
            path_ = std::move(pattern);
        } else if (fd >= 0) {
            ::close(fd);
        }
    }
    if (lock_ < 0) {
        error_ = EAGAIN;
        return;
    }
    watcher_ = std::make_unique<Watcher>(path_);
}

void PrivateTemporaryFolder::RemoveAtOnceWhenAskedToEnd() {
    if (watcher_) watcher_->Start();
}

PrivateTemporaryFolder::~PrivateTemporaryFolder() {
    if (!watcher_) return;
    // Stop watching first, so a late request waits until the folder is gone.
    watcher_->Stop();
    RemoveFolderTree(path_);
    ::close(lock_);
    watcher_->Restore();
}

TerminationRequests::TerminationRequests() {
    const sigset_t set = EndRequestSignals();
    if (pthread_sigmask(SIG_BLOCK, &set, &previous_) != 0) return;
    fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

TerminationRequests::~TerminationRequests() {
    if (fd_ < 0) return;
    // Requests that came too late to be acted on must not kill us once unblocked.
    Take();
    ::close(fd_);
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

bool TerminationRequests::Take() {
    return TakeSignal() != 0;
}

int TerminationRequests::TakeSignal() {
    if (fd_ < 0) return 0;
    int signal = 0;
    signalfd_siginfo info{};
    while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        signal = static_cast<int>(info.ssi_signo);
    }
    return signal;
}

void EndAsSignalled(int signal) {
    ::signal(signal, SIG_DFL);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, signal);
    pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

}  // namespace platform

namespace platform {

unsigned UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

LocalDate Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr) return {};
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace platform
