#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The one-copy-only lock, named like a desktop mutex. It is an exclusive flock on a per-user
// lock file in UserLockFolder(), so it belongs to this process alone and is gone when the
// process ends, however it ends.
class InstanceLock {
  public:
    // Tries to take the lock at once; never waits.
    explicit InstanceLock(std::string_view name);
    // The same in a folder of the caller's choosing, which must be a private folder of ours.
    InstanceLock(const std::string& folder, std::string_view name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when the lock file could not be made or opened (no handle).
    bool Created() const { return fd_ >= 0; }
    // True when another process already holds the lock.
    bool AlreadyExists() const { return alreadyExists_; }
    // True while this object holds the lock.
    bool Owned() const { return owned_; }
    // Gives the lock up; the handle stays open.
    void Release();
    // Gives the lock up and closes the handle.
    void Close();

  private:
    int fd_ = -1;
    bool alreadyExists_ = false;
    bool owned_ = false;
};

// An exclusive flock on a folder's own descriptor: held by the copy that writes its working
// files there, for that copy's whole life, whoever the user and whatever the environment. No
// file is made for it and it dies with the process, so a killed copy leaves nothing to clean.
class FolderLock {
  public:
    // Tries to take the lock at once; never waits. A symbolic link is not a folder of ours.
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // True while this object holds the lock.
    bool Owned() const { return owned_; }
    // True when another process holds it.
    bool HeldElsewhere() const { return heldElsewhere_; }
    // The folder's descriptor while it is open (-1 otherwise).
    int Descriptor() const { return fd_; }
    // Why the folder could not be opened or locked (an errno value); 0 otherwise.
    int Error() const { return error_; }

  private:
    int fd_ = -1;
    bool owned_ = false;
    bool heldElsewhere_ = false;
    int error_ = 0;
};

// The place of the per-user lock, ending in "/": "/tmp/sorvinda-<uid>/", a private folder made
// when missing. It is the same for every copy of one user, whatever its environment (su, cron,
// another TMPDIR or XDG_RUNTIME_DIR). Empty when it is not a private folder of this user.
std::string UserLockFolder();
// The folder UserLockFolder() names, and why it cannot be one (an errno value; 0 when it can).
struct LockFolderState {
    std::string folder;
    int error = 0;
};
LockFolderState UserLockFolderState();

// The user's own temporary directory, ending in "/": $XDG_RUNTIME_DIR when it is a private
// directory of this user, else $TMPDIR (or /tmp) when that is private, else a private folder
// "sorvinda-<uid>" made inside it. Empty when none can be had safely.
std::string GetTempPath();

// True when `path` is a real directory (not a link) owned by this user that nobody else may
// write to.
bool IsPrivateDirectory(const std::string& path);

// A private folder made with mkdtemp in GetTempPath(), removed with everything in it when
// dropped. Removed too when the process is asked to end (SIGINT, SIGTERM, SIGHUP), after which
// the process ends as that signal would have ended it: such a request waits until the folder is
// dropped, or, once RemoveAtOnceWhenAskedToEnd was called, is taken at once by a thread of its
// own. Construct it before any thread starts. The folder carries a lock while it lives, and
// making one removes the folders of the same prefix whose lock is free: their owners died
// (killed outright) without removing them.
class PrivateTemporaryFolder {
  public:
    // `prefix` begins the folder's name.
    explicit PrivateTemporaryFolder(std::string_view prefix);
    ~PrivateTemporaryFolder();
    PrivateTemporaryFolder(const PrivateTemporaryFolder&) = delete;
    PrivateTemporaryFolder& operator=(const PrivateTemporaryFolder&) = delete;

    // The folder, no trailing "/"; empty when it could not be made.
    const std::string& Path() const { return path_; }
    // Why it could not be made (an errno value); 0 otherwise.
    int Error() const { return error_; }
    // For a caller about to wait on outside input (stdin) for as long as it takes.
    void RemoveAtOnceWhenAskedToEnd();

  private:
    class Watcher;
    std::string path_;
    int error_ = 0;
    int lock_ = -1;  // the folder's own descriptor, holding its lock
    std::unique_ptr<Watcher> watcher_;
};

// Ends the process as `signal` (a request to end) would have ended it, whatever was blocked.
[[noreturn]] void EndAsSignalled(int signal);

// Removes a folder and everything in it, never following links; 0 or an errno value.
int RemoveFolderTree(const std::string& path);

// Starts `file` (relative to the working directory, which the child inherits) with no
// arguments. Returns a value above 32 on success and 32 or less on failure, as the desktop
// shell does; on success `child` receives the process id, which the caller must reap.
std::intptr_t ShellExecute(const std::string& file, pid_t* child = nullptr);

// The processors this process may run on (its affinity, as taskset or a container sets it);
// at least 1.
unsigned UsableProcessors();

// A day of the calendar where the user is (the local time zone).
struct LocalDate {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;    // 1 to 31
};
LocalDate Today();

// Reaps `child` when it has ended, without waiting. True once it has ended (or is not ours).
bool ChildHasEnded(pid_t child);

// The requests to end that a desktop session or a terminal sends (SIGTERM, SIGHUP, SIGINT),
// turned into a descriptor that becomes readable, so the program can close the way the user
// would close it instead of dying with its prefecture folder left behind. Construct it before
// any thread starts: the signals are blocked in the constructing thread and in every thread it
// starts later, and restored when it is dropped. Programs started through ShellExecute get the
// default signal handling back.
class TerminationRequests {
  public:
    TerminationRequests();
    ~TerminationRequests();
    TerminationRequests(const TerminationRequests&) = delete;
    TerminationRequests& operator=(const TerminationRequests&) = delete;

    // -1 when the descriptor could not be made; the signals then keep their default effect.
    int Descriptor() const { return fd_; }
    // Consumes the pending requests; true when there was one.
    bool Take();
    // The same, giving the signal of the last request, or 0 when there was none.
    int TakeSignal();

  private:
    int fd_ = -1;
    sigset_t previous_{};
};

}  // namespace platform
