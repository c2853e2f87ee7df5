/*
 * Opens one regular file, keeps its descriptor and reads it from the start on request. Head and
 * ReadAll use pread, which leaves the file offset alone, so they can be called in any order and
 * Release hands over a descriptor still at the beginning. A negative fd_ means not open, which
 * every method copes with.
 */
#include "platform/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

// An earlier file is closed and the state reset first, so a failed Open leaves the object closed,
// not on the old file.
InputFile::Status InputFile::Open(const std::string& path, bool followLinks) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    error_ = 0;
    size_ = 0;
    // Non-blocking, so a FIFO is not waited on before it can be told apart.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        error_ = errno;
        return Status::cannotOpen;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved before close, which may overwrite errno.
        error_ = errno;
        ::close(fd);
        return Status::cannotOpen;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        // error_ stays 0 here; only the status tells this case.
        return Status::notRegular;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(st.st_size);
    return Status::open;
}

std::string InputFile::Head(std::size_t count) const {
    std::string bytes(count, '\0');
    std::size_t have = 0;
    while (fd_ >= 0 && have < count) {
        const ssize_t n = ::pread(fd_, bytes.data() + have, count - have, static_cast<off_t>(have));
        if (n < 0 && errno == EINTR) continue;
        // A read error ends the loop like the end of the file, so the caller gets what was read
        // until then.
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    return bytes;
}

bool InputFile::ReadAll(std::size_t limit, std::string& bytes, bool& tooLarge) {
    tooLarge = false;
    bytes.clear();
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    if (size_ > limit) {
        tooLarge = true;
        return false;
    }
    // The file may grow while it is read: never hold more than the limit whatever it says.
    bytes.resize(static_cast<std::size_t>(size_) + 1);
    std::size_t have = 0;
    for (;;) {
        // A full buffer means the file grew. It doubles up to limit + 1: with a limit of 10 and a
        // size of 4 it goes 5, 10, 11, and a filled 11th byte proves the file too large.
        if (have == bytes.size()) {
            if (bytes.size() > limit) {
                tooLarge = true;
                bytes.clear();
                return false;
            }
            bytes.resize(std::min(bytes.size() * 2, limit + 1));
        }
        const ssize_t n =
            ::pread(fd_, bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error_ = errno;
            bytes.clear();
            return false;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    if (have > limit) {
        tooLarge = true;
        bytes.clear();
        return false;
    }
    bytes.resize(have);
    return true;
}

// The caller must close the descriptor from now on. Afterwards Head returns nothing and ReadAll
// fails with EBADF.
int InputFile::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

}  // namespace platform
