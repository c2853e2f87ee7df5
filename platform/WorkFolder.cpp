#include "platform/WorkFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <type_traits>

#include "platform/Exceptions.h"

namespace platform {
namespace {

// A name that stays one entry of the folder.
bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

std::vector<std::string> EntriesOf(int folder) {
    std::vector<std::string> names;
    const int copy = ::dup(folder);
    if (copy < 0) return names;
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EWriteError("ストリームの書き込みエラーです。" + SystemErrorText(errno));
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace

WorkFolder::~WorkFolder() {
    Close();
}

int WorkFolder::Open(const std::string& path) {
    Close();
    path_ = path;
    const size_t slash = path.rfind('/');
    base_ = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string parent = slash == std::string::npos ? "." : FolderOf(path);
    const auto fail = [this](int error) {
        if (fd_ >= 0) ::close(fd_);
        if (parent_ >= 0) ::close(parent_);
        fd_ = parent_ = -1;
        created_ = false;
        foundAtStart_.clear();
        failure_ = error;
        return error;
    };
    if (!IsPlainName(base_)) return fail(EINVAL);

    // Only a handle to the place: a parent the user may search but not list is fine.
    parent_ = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent_ < 0) return fail(errno);
    created_ = ::mkdirat(parent_, base_.c_str(), 0755) == 0;
    if (!created_ && errno != EEXIST) return fail(errno);
    // A link in its place is refused here, whoever put it there.
    fd_ = ::openat(parent_, base_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        // Whatever the call says of a link (a loop, not a folder), to the user it is a place
        // we may not use, as a link in place of one of our files is.
        struct stat st {};
        const bool link =
            ::fstatat(parent_, base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
        return fail(link ? EACCES : error);
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return fail(errno);
    // Someone else's folder, or one others may write to, could have its entries swapped.
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return fail(EPERM);
    if (!created_) foundAtStart_ = EntriesOf(fd_);
    failure_ = 0;
    return 0;
}

std::string WorkFolder::PathOf(std::string_view name) const {
    std::string path = path_;
    path.append("/").append(name);
    return path;
}

void WorkFolder::Write(const std::string& name, std::string_view bytes, WriteMode mode) {
    if (fd_ < 0) ThrowCreateError(PathOf(name), failure_);
    if (!IsPlainName(name)) ThrowCreateError(PathOf(name), EINVAL);
    int fd = -1;
    if (mode == WriteMode::append && written_.count(name) != 0) {
        fd = ::openat(fd_, name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) ThrowCreateError(PathOf(name), errno);
    } else {
        const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        fd = ::openat(fd_, name.c_str(), flags, 0644);
        if (fd < 0 && errno == EEXIST) {
            // Only a regular file is taken for an earlier run's; it is unlinked rather than
            // truncated, so a hard link elsewhere keeps its bytes.
            struct stat st {};
            if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                ThrowCreateError(PathOf(name), errno);
            }
            if (!S_ISREG(st.st_mode)) ThrowCreateError(PathOf(name), EACCES);
            if (::unlinkat(fd_, name.c_str(), 0) != 0) ThrowCreateError(PathOf(name), errno);
            fd = ::openat(fd_, name.c_str(), flags, 0644);
        }
        if (fd < 0) ThrowCreateError(PathOf(name), errno);
        written_.insert(name);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    WriteAll(fd, bytes);
}

std::string WorkFolder::Read(const std::string& name) const {
    FileStamp stamp;
    std::string bytes;
    ReadUnlessSame(name, nullptr, stamp, bytes);
    return bytes;
}

template <typename Buffer>
bool WorkFolder::ReadInto(const std::string& name, const FileStamp* known, FileStamp& stamp,
                          Buffer& bytes) const {
    if (fd_ < 0) ThrowOpenError(PathOf(name), failure_);
    if (!IsPlainName(name)) ThrowOpenError(PathOf(name), EINVAL);
    // What this run did not write (a foreign file, a stale one) is no answer.
    if (written_.count(name) == 0) ThrowOpenError(PathOf(name), ENOENT);
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    // Our own files: reading one need not note the time it was read, which after each change
    // would cost a write of its inode (a read after a change 14.0 → 13.4 µs). A file that is
    // not ours is opened as any other.
    int fd = ::openat(fd_, name.c_str(), flags | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = ::openat(fd_, name.c_str(), flags);
    if (fd < 0) ThrowOpenError(PathOf(name), errno);
    if constexpr (std::is_same_v<Buffer, ByteBuffer>) {
        return ReadWholeOpenFileUnlessSame(fd, FileInFolder{path_, name}, known, stamp, bytes);
    } else {
        return ReadWholeOpenFileUnlessSame(fd, PathOf(name), known, stamp, bytes);
    }
}

bool WorkFolder::ReadUnlessSame(const std::string& name, const FileStamp* known, FileStamp& stamp,
                                std::string& bytes) const {
    return ReadInto(name, known, stamp, bytes);
}

bool WorkFolder::ReadUnlessSame(const std::string& name, const FileStamp* known, FileStamp& stamp,
                                ByteBuffer& bytes) const {
    return ReadInto(name, known, stamp, bytes);
}

void WorkFolder::Close() {
    if (fd_ >= 0) {
        for (const std::string& name : written_) ::unlinkat(fd_, name.c_str(), 0);
        const bool onlyOurs =
            !foundAtStart_.empty() &&
            std::all_of(foundAtStart_.begin(), foundAtStart_.end(),
                        [this](const std::string& n) { return written_.count(n) != 0; });
        if (created_ || onlyOurs) {
            // Remove the folder only if the name still leads to it.
            struct stat mine {
            }, there{};
            if (::fstat(fd_, &mine) == 0 &&
                ::fstatat(parent_, base_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                mine.st_dev == there.st_dev && mine.st_ino == there.st_ino) {
                ::unlinkat(parent_, base_.c_str(), AT_REMOVEDIR);
            }
        }
        ::close(fd_);
    }
    if (parent_ >= 0) ::close(parent_);
    fd_ = parent_ = -1;
    failure_ = ENOENT;
    created_ = false;
    foundAtStart_.clear();
    written_.clear();
}

}  // namespace platform
