#include "platform/SafeReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

namespace {

std::string FolderPart(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NamePart(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Every temporary of a replacement of <name> starts so; the backup itself does not.
std::string TemporaryPrefix(const std::string& path) {
    return "." + NamePart(path) + ".";
}

// Makes each missing folder of `folder`, private to the user as data folders are.
int MakeFolders(const std::string& folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT) return errno;
    const std::string parent = FolderPart(folder);
    if (parent != folder) {
        if (const int e = MakeFolders(parent)) return e;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    return 0;
}

int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// A temporary of ours: removed when dropped unless kept, and locked while it lives, so a later
// run can tell it from one whose owner died.
class Temporary {
  public:
    Temporary() = default;
    ~Temporary() { Drop(); }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    // A new empty file named <pattern> with its trailing XXXXXX made random, created
    // exclusively and never through a link; with `exact` its mode is `mode` whatever the
    // umask. 0 or an errno value.
    int Create(std::string pattern, mode_t mode, bool exact = true) {
        static constexpr char kLetters[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        const std::size_t at = pattern.size() - 6;
        for (int tries = 0; tries < 100; ++tries) {
            unsigned char random[6];
            if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
                return errno ? errno : EIO;
            }
            for (std::size_t i = 0; i < 6; ++i) pattern[at + i] = kLetters[random[i] % 62];
            const int fd =
                ::open(pattern.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd < 0) return errno;
            Take(pattern, fd);
            if (exact) ::fchmod(fd_, mode);
            return 0;
        }
        return EEXIST;
    }
    // A second name for `target` beside it, made from <pattern>; 0 or an errno value.
    int Link(const std::string& target, const std::string& pattern) {
        for (int tries = 0; tries < 100; ++tries) {
            std::string name = pattern;
            const int reserved = ::mkostemp(name.data(), O_CLOEXEC);
            if (reserved < 0) return errno;
            ::close(reserved);
            ::unlink(name.c_str());
            if (::link(target.c_str(), name.c_str()) == 0) {
                const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
                Take(name, fd);
                return 0;
            }
            if (errno != EEXIST) return errno;
        }
        return EEXIST;
    }
    int Descriptor() const { return fd_; }
    const std::string& Path() const { return path_; }
    // The name now belongs to whatever it was renamed to; nothing is removed.
    void Keep() { path_.clear(); }
    void Drop() {
        if (!path_.empty()) ::unlink(path_.c_str());
        path_.clear();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Closes the descriptor, reporting what the close reports; the lock goes with it.
    int Close() {
        const int rc = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return rc == 0 ? 0 : errno;
    }

  private:
    void Take(const std::string& path, int fd) {
        path_ = path;
        fd_ = fd;
        // Shared: a reader's lock on the same file never stands in its way.
        if (fd_ >= 0) ::flock(fd_, LOCK_SH | LOCK_NB);
    }
    std::string path_;
    int fd_ = -1;
};

// A copy of the regular file `from` made through a descriptor that never follows a link, with
// that file's mode. ELOOP or EFTYPE-like ENODEV when `from` is no regular file.
int CopyFile(const std::string& from, const std::string& pattern, Temporary& copy) {
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (in < 0) return errno;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return ENODEV;
    }
    if (const int e = copy.Create(pattern, st.st_mode & 0777)) {
        ::close(in);
        return e;
    }
    int error = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0) break;
        if ((error = WriteAll(copy.Descriptor(),
                              std::string_view(buffer, static_cast<std::size_t>(n))))) {
            break;
        }
    }
    if (error == 0 && ::fsync(copy.Descriptor()) != 0) error = errno;
    ::close(in);
    if (error != 0) copy.Drop();
    return error;
}

// Walks the temporaries of replacements of `path`; `visit` gets each one's name and an open
// descriptor (not followed through a link) and says whether to go on.
template <class Visit>
void ForEachTemporary(const std::string& path, Visit visit) {
    const std::string folder = FolderPart(path);
    const std::string prefix = TemporaryPrefix(path);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        const std::string full = folder + "/" + name;
        const int fd = ::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
        const bool goOn = !ours || visit(full, fd, st);
        ::close(fd);
        if (!goOn) return;
    }
}

bool LockIsFree(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
    ::flock(fd, LOCK_UN);
    return true;
}

// Removes what earlier replacements of `path` left behind: their owners are gone once no lock
// is held on them.
void RemoveLeftovers(const std::string& path) {
    ForEachTemporary(path, [](const std::string& name, int fd, const struct stat& st) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat now {};
            // Only the file we hold, not one put in its place meanwhile.
            if (::lstat(name.c_str(), &now) == 0 && now.st_dev == st.st_dev &&
                now.st_ino == st.st_ino) {
                ::unlink(name.c_str());
            }
        }
        return true;
    });
}

void SyncFolder(const std::string& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace

const char* ReplaceStepName(ReplaceStep step) {
    switch (step) {
        case ReplaceStep::makeFolder:
            return "making the folder";
        case ReplaceStep::createTemp:
            return "creating the new file";
        case ReplaceStep::write:
            return "writing the new file";
        case ReplaceStep::sync:
            return "saving the new file to disk";
        case ReplaceStep::linkBackup:
            return "linking the previous file";
        case ReplaceStep::copyBackup:
            return "copying the previous file";
        case ReplaceStep::rename:
            return "putting the new file in place";
        case ReplaceStep::keepBackup:
            return "keeping the previous file";
    }
    return "";
}

void RemoveReplaceLeftovers(const std::string& path) {
    RemoveLeftovers(path);
}

int MakePrivateFolders(const std::string& folder) {
    return MakeFolders(folder);
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool ReplacementUnderWay(const std::string& path) {
    bool found = false;
    ForEachTemporary(path, [&found](const std::string&, int fd, const struct stat&) {
        found = !LockIsFree(fd);
        return !found;
    });
    return found;
}

bool ReplaceFile(const std::string& path, std::string_view bytes, std::string& error,
                 const ReplaceHook& hook, ReplaceReport* report) {
    ReplaceReport ignored;
    ReplaceReport& told = report ? *report : ignored;
    told = {};
    const std::string folder = FolderPart(path);
    Temporary temp;
    Temporary staged;  // the previous file, until it becomes the backup
    const auto fail = [&](ReplaceStep step, int e) {
        temp.Drop();
        staged.Drop();
        error = std::string(ReplaceStepName(step)) + ": " + std::strerror(e);
        return false;
    };
    const auto injected = [&](ReplaceStep step) { return hook ? hook(step) : 0; };

    int e = injected(ReplaceStep::makeFolder);
    if (e == 0) e = MakeFolders(folder);
    if (e != 0) return fail(ReplaceStep::makeFolder, e);
    RemoveLeftovers(path);

    // The new file is read as the one it replaces was, and by nobody else when there was none.
    struct stat previous {};
    const bool hadFile = ::lstat(path.c_str(), &previous) == 0;
    const bool hadRegular = hadFile && S_ISREG(previous.st_mode);
    const mode_t mode = hadRegular ? (previous.st_mode & 0777) : 0600;

    if ((e = injected(ReplaceStep::createTemp)) != 0) return fail(ReplaceStep::createTemp, e);
    if ((e = temp.Create(folder + "/" + TemporaryPrefix(path) + "XXXXXX", mode)) != 0) {
        return fail(ReplaceStep::createTemp, e);
    }

    e = injected(ReplaceStep::write);
    if (e == 0) e = WriteAll(temp.Descriptor(), bytes);
    if (e != 0) return fail(ReplaceStep::write, e);

    e = injected(ReplaceStep::sync);
    if (e == 0 && ::fsync(temp.Descriptor()) != 0) e = errno;
    if (e != 0) return fail(ReplaceStep::sync, e);

    // The previous file is held under a name of its own until the new one is in place, so an
    // older backup is kept whatever happens before.
    const std::string stagePattern = folder + "/" + TemporaryPrefix(path) + "bak.XXXXXX";
    if (hadRegular) {
        e = injected(ReplaceStep::linkBackup);
        if (e == 0) e = staged.Link(path, stagePattern);
        if (e != 0) {
            // No second name (too many links, a file system without them): a copy of the bytes.
            e = injected(ReplaceStep::copyBackup);
            if (e == 0) e = CopyFile(path, stagePattern, staged);
            if (e == ELOOP || e == ENODEV) {
                told.noBackup = "the previous file was replaced by something else meanwhile";
            } else if (e != 0) {
                return fail(ReplaceStep::copyBackup, e);
            }
        }
    } else if (hadFile) {
        told.noBackup = "the previous file is not a regular file";
    }

    e = injected(ReplaceStep::rename);
    if (e == 0 && ::rename(temp.Path().c_str(), path.c_str()) != 0) e = errno;
    if (e != 0) return fail(ReplaceStep::rename, e);
    temp.Keep();

    if (!staged.Path().empty()) {
        const std::string backup = path + ".bak";
        e = injected(ReplaceStep::keepBackup);
        if (e == 0 && ::rename(staged.Path().c_str(), backup.c_str()) != 0) e = errno;
        if (e == 0) {
            // A backup that already was another name of the same file leaves the staged name.
            struct stat there {};
            if (::lstat(staged.Path().c_str(), &there) != 0) staged.Keep();
            told.backupMade = true;
        } else {
            told.noBackup =
                std::string(ReplaceStepName(ReplaceStep::keepBackup)) + ": " + std::strerror(e);
        }
        staged.Drop();
    }

    // The renames reach the disk with the folder; the new file is in place either way.
    SyncFolder(folder);
    return true;
}

bool PutFile(const std::string& path, std::string_view bytes, std::string& error) {
    RemoveLeftovers(path);
    Temporary temp;
    int e = temp.Create(FolderPart(path) + "/" + TemporaryPrefix(path) + "XXXXXX", 0600);
    if (e == 0) e = WriteAll(temp.Descriptor(), bytes);
    if (e == 0 && ::rename(temp.Path().c_str(), path.c_str()) != 0) e = errno;
    if (e != 0) {
        error = std::strerror(e);
        return false;
    }
    temp.Keep();
    return true;
}

namespace {

// What InspectOutput refuses, as an errno value and in words.
int RefusedKind(mode_t mode, std::string* why) {
    const auto say = [why](const char* what) {
        if (why) *why = what;
    };
    if (S_ISDIR(mode)) {
        say("it is a folder");
        return EISDIR;
    }
    if (S_ISSOCK(mode)) {
        say("it is a socket");
        return ENOTSUP;
    }
    if (S_ISBLK(mode)) {
        say("it is a disk device");
        return ENOTSUP;
    }
    say("it is neither a file nor a device nor a FIFO");
    return ENOTSUP;
}

}  // namespace

OutputPlace InspectOutput(const std::string& path, std::string* why) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // A link that leads nowhere is replaced as a missing file would be made.
        if (errno == ENOENT) return OutputPlace::none;
        if (why) *why = std::strerror(errno);
        return OutputPlace::refused;
    }
    if (S_ISREG(st.st_mode)) return OutputPlace::file;
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return OutputPlace::stream;
    RefusedKind(st.st_mode, why);
    return OutputPlace::refused;
}

struct OutputFile::State {
    std::string path;
    Temporary temp;
    int stream = -1;  // the device or FIFO written to as it is
    std::string buffer;
    int error = 0;

    int Descriptor() const { return stream >= 0 ? stream : temp.Descriptor(); }
    int Flush() {
        if (error == 0 && !buffer.empty()) error = WriteAll(Descriptor(), buffer);
        buffer.clear();
        return error;
    }
};

OutputFile::OutputFile() : state_(std::make_unique<State>()) {}

OutputFile::~OutputFile() {
    if (state_->stream >= 0) ::close(state_->stream);
}

int OutputFile::Open(const std::string& path, mode_t widest) {
    State& s = *state_;
    s.path = path;
    struct stat st {};
    const bool there = ::stat(path.c_str(), &st) == 0;
    if (!there && errno != ENOENT) return errno;
    if (there && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        // Not waiting for a reader that may never come: a FIFO nobody reads is ENXIO.
        s.stream = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (s.stream < 0) return errno;
        const int flags = ::fcntl(s.stream, F_GETFL);
        if (flags >= 0) ::fcntl(s.stream, F_SETFL, flags & ~O_NONBLOCK);
        return 0;
    }
    if (there && !S_ISREG(st.st_mode)) return RefusedKind(st.st_mode, nullptr);
    RemoveLeftovers(path);
    const std::string pattern = FolderPart(path) + "/" + TemporaryPrefix(path) + "XXXXXX";
    widest &= 0777;
    return there ? s.temp.Create(pattern, st.st_mode & widest)
                 : s.temp.Create(pattern, widest, /*exact=*/false);
}

bool OutputFile::Write(std::string_view bytes) {
    State& s = *state_;
    if (s.error != 0 || s.Descriptor() < 0) return false;
    s.buffer.append(bytes);
    if (s.buffer.size() >= (1u << 16)) s.Flush();
    return s.error == 0;
}

int OutputFile::Commit() {
    State& s = *state_;
    if (s.Descriptor() < 0) return s.error ? s.error : EBADF;
    if (s.Flush() != 0) return s.error;
    if (s.stream >= 0) return 0;
    if (::fsync(s.temp.Descriptor()) != 0) return errno;
    if (::rename(s.temp.Path().c_str(), s.path.c_str()) != 0) return errno;
    s.temp.Keep();
    s.temp.Drop();
    SyncFolder(FolderPart(s.path));
    return 0;
}

const std::string& OutputFile::TemporaryPath() const {
    return state_->temp.Path();
}

}  // namespace platform
