/*
 * Reads, writes and deletes files through direct POSIX calls. The whole-file readers all end in
 * ReadUnlessSame, which takes over the descriptor, checks that it is a regular file, takes a
 * shared lock, stamps it and reads it into either kind of buffer. WriteWholeFile takes the
 * exclusive lock that excludes those readers; neither side waits, so a conflict shows up at once
 * as an exception. ReadFileHead and ReadFileInPieces take no lock and report failure through their
 * result.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Memory.h"

namespace platform {
namespace {

// Closes the descriptor on every way out of a scope, including the throws of ThrowOpenError and
// ThrowCreateError. Copying is forbidden because two owners would close the same number twice, and
// by then it could belong to another file.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_;
};

}  // namespace

std::string ReadWholeFile(const std::string& path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the regular-file check in
    // ReadUnlessSame then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) ThrowOpenError(path, errno);
    return ReadWholeOpenFile(fd, path);
}

std::string ReadWholeOpenFile(int opened, const std::string& path) {
    FileStamp stamp;
    std::string bytes;
    // Without a known stamp the read cannot be skipped, so the result needs no check.
    ReadWholeOpenFileUnlessSame(opened, path, nullptr, stamp, bytes);
    return bytes;
}

namespace {

// The order matters: resize writes zeros over the whole string, so the pages must be mapped before
// it or each one would fault separately. A size of exactly 1 MiB already counts as large and
// reserves 3 MiB.
void Prepare(std::string& bytes, size_t size) {
    bytes.clear();
    if (size >= kLargeBuffer) {
        bytes.reserve(size + kLargeBufferSlack);
        PopulatePages(bytes.data(), size, bytes.capacity());
    }
    bytes.resize(size);
}

// No PopulatePages call here, as ByteBuffer::reserve aligns large blocks itself. The bytes are
// left unset until read fills them, and SetSize later cuts off what was not filled.
void Prepare(ByteBuffer& bytes, size_t size) {
    bytes.clear();
    bytes.resize_for_overwrite(size);
}

void SetSize(std::string& bytes, size_t size) {
    bytes.resize(size);
}

void SetSize(ByteBuffer& bytes, size_t size) {
    bytes.resize_for_overwrite(size);
}

const std::string& Text(const std::string& path) {
    return path;
}

std::string Text(const FileInFolder& file) {
    return file.Path();
}

// `path` is put together only for a message.
template <typename Buffer, typename Path>
bool ReadUnlessSame(int opened, const Path& path, const FileStamp* known, FileStamp& stamp,
                    Buffer& bytes) {
    // Takes ownership before anything can fail, so the caller must not close the descriptor,
    // whether this returns or throws.
    FileDescriptor fd(opened);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) ThrowOpenError(Text(path), errno);
    if (!S_ISREG(st.st_mode)) ThrowOpenError(Text(path), S_ISDIR(st.st_mode) ? EISDIR : EACCES);
    // Readers share the file; a writer holding it exclusively keeps us out.
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) ThrowOpenError(Text(path), errno);
    stamp = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
             static_cast<long long>(st.st_size),         static_cast<long long>(st.st_mtim.tv_sec),
             static_cast<long long>(st.st_mtim.tv_nsec), static_cast<long long>(st.st_ctim.tv_sec),
             static_cast<long long>(st.st_ctim.tv_nsec)};
    // On this way out `stamp` is already filled and `bytes` keeps its old content.
    if (known != nullptr && *known == stamp) return false;

    const auto size = static_cast<size_t>(st.st_size);
    Prepare(bytes, size);
    size_t used = 0;
    for (;;) {
        ssize_t n;
        // A non-empty file stays in this branch until it breaks out below. With an announced size
        // of 0 the other branch runs each time, since append keeps bytes.size() equal to `used`:
        // 5000 bytes may come as 4096, then 904, then 0 for the end.
        if (used < bytes.size()) {
            n = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
        } else {
            // The expected size is read; look for more only in a small block, in case it grew.
            char more[4096];
            n = ::read(fd.get(), more, sizeof more);
            if (n > 0) bytes.append(std::string_view(more, static_cast<size_t>(n)));
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowOpenError(Text(path), errno);
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
        // All the size announced is read: that is the file as it stood. Only a file that
        // announces no size (as some system files do) is read on until its end.
        if (size > 0 && used == size) break;
    }
    // A file that shrank after fstat ends early with n == 0; this drops the tail that was never
    // read.
    SetSize(bytes, used);
    return true;
}

}  // namespace

bool ReadWholeOpenFileUnlessSame(int opened, const std::string& path, const FileStamp* known,
                                 FileStamp& stamp, std::string& bytes) {
    return ReadUnlessSame(opened, path, known, stamp, bytes);
}

bool ReadWholeOpenFileUnlessSame(int opened, const std::string& path, const FileStamp* known,
                                 FileStamp& stamp, ByteBuffer& bytes) {
    return ReadUnlessSame(opened, path, known, stamp, bytes);
}

std::string FileInFolder::Path() const {
    std::string path(folder);
    path.append("/").append(name);
    return path;
}

bool ReadWholeOpenFileUnlessSame(int opened, const FileInFolder& file, const FileStamp* known,
                                 FileStamp& stamp, ByteBuffer& bytes) {
    return ReadUnlessSame(opened, file, known, stamp, bytes);
}

ByteBuffer ReadWholeFileBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) ThrowOpenError(path, errno);
    FileStamp stamp;
    ByteBuffer bytes;
    ReadUnlessSame(fd, path, nullptr, stamp, bytes);
    return bytes;
}

std::optional<std::string> ReadFileHead(const std::string& path, std::size_t limit) {
    // Non-blocking, so opening a FIFO without a writer returns at once.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // The full limit is allocated up front, even for a short file, and cut to the bytes read at
    // the end.
    std::string bytes(limit, '\0');
    std::size_t used = 0;
    while (used < limit) {
        const ssize_t n = ::read(fd.get(), bytes.data() + used, limit - used);
        // An interrupted read has delivered nothing, so it is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    bytes.resize(used);
    return bytes;
}

bool ReadFileInPieces(const std::string& path,
                      const std::function<void(std::string_view bytes)>& piece) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The one 64 KiB buffer is reused for each piece, so the view is valid only during the
    // callback. An empty file gives true without any call.
    std::vector<char> buffer(std::size_t{1} << 16);
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        // Pieces handed over before the error are not taken back; the caller has to discard them
        // on false.
        if (n < 0) return false;
        if (n == 0) return true;
        piece(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
}

void WriteWholeFile(const std::string& path, std::string_view bytes, WriteMode mode) {
    // O_TRUNC is left out on purpose: it would empty the file before the lock is held, even while
    // another process is using it. O_NOFOLLOW makes a link at the end of the path fail with ELOOP.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    if (mode == WriteMode::append) flags |= O_APPEND;
    FileDescriptor fd(::open(path.c_str(), flags, 0644));
    if (!fd) ThrowCreateError(path, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) ThrowCreateError(path, errno);
    if (!S_ISREG(st.st_mode)) ThrowCreateError(path, EACCES);
    // Must come before the truncation and the first write. A lock held elsewhere gives
    // EWOULDBLOCK, on Linux the same value as EAGAIN, which SystemErrorText words as a file in
    // use.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) ThrowCreateError(path, errno);
    // Only truncate what holds bytes: ext4 flushes a file to disk on close once it has been
    // truncated, which would make every fresh file cost a disk write.
    if (mode == WriteMode::truncate && st.st_size > 0 && ::ftruncate(fd.get(), 0) != 0) {
        ThrowCreateError(path, errno);
    }
    // write may take only part of the bytes: if 4 of 10 are taken, the view moves on and the next
    // round offers the other 6.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            // The file exists by now, so this is a write error and not a create error. Bytes
            // written earlier stay in the file.
            throw EWriteError("ストリームの書き込みエラーです。" + SystemErrorText(errno));
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

bool CreateDirectory(const std::string& path) {
    return ::mkdir(path.c_str(), 0755) == 0;
}

bool PathIsDirectory(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int RemoveTree(const std::string& path) {
    // lstat looks at the link itself, so a link to a folder is unlinked below and its target is
    // left alone.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0 ? 0 : errno;
    // FTW_DEPTH visits the content before its folder, so rmdir meets an emptied folder. FTW_PHYS
    // does not follow links, and FTW_MOUNT stays within one file system.
    const int rc = ::nftw(
        path.c_str(),
        [](const char* entry, const struct stat*, int type, struct FTW*) -> int {
            const int r = (type == FTW_DP) ? ::rmdir(entry) : ::unlink(entry);
            // A non-zero value stops the walk and becomes the result of nftw. What was deleted
            // before that stays deleted.
            return r == 0 ? 0 : errno;
        },
        32, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
    // -1 means that nftw itself failed and left the cause in errno; error numbers from the
    // callback are positive, so the two cannot be confused.
    return rc == -1 ? errno : rc;
}

// "a/b.txt" gives "a", "/b.txt" gives "/", and "b.txt" gives an empty string.
std::string FolderOf(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string CurrentExecutablePath() {
    std::string buffer(4096, '\0');
    // readlink adds no terminating zero; its result is the only length there is, hence the resize
    // below. Failure gives an empty string.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0) return {};
    buffer.resize(static_cast<size_t>(n));
    return buffer;
}

// The working directory belongs to the whole process, so relative paths used in other threads
// change their meaning too.
bool SetCurrentDirectory(const std::string& path) {
    return ::chdir(path.c_str()) == 0;
}

}  // namespace platform
