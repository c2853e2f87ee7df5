/*
 * Maps a regular file into memory, with all the work done in the constructor: open, check, map,
 * close. The mapping outlasts the descriptor, so none is kept. Nothing here throws for a failed
 * call; the cause goes to error_ and the data stays empty.
 */
#include "platform/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

MappedFile::MappedFile(const std::string& path, std::size_t maxBytes, bool followLink,
                       bool readInWhole) {
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        error_ = errno;
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error_ = errno;
    } else if (!S_ISREG(st.st_mode)) {
        // What reading it would say.
        error_ = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    } else if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        error_ = EFBIG;
    } else {
        // The time is joined into nanoseconds: 2 s and 5 ns give 2000000005.
        identity_ = {static_cast<uint64_t>(st.st_size),
                     static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
                         static_cast<uint64_t>(st.st_mtim.tv_nsec),
                     static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_dev)};
        // mmap refuses a length of 0, so an empty file is left without a mapping and still counts
        // as mapped, with no bytes.
        if (st.st_size > 0) {
            // One call costs less than a fault per page when every page is wanted.
            void* at = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ,
                              MAP_PRIVATE | (readInWhole ? MAP_POPULATE : 0), fd, 0);
            if (at == MAP_FAILED) {
                error_ = errno;
            } else {
                data_ = at;
                size_ = static_cast<std::size_t>(st.st_size);
            }
        }
    }
    ::close(fd);
}

// Views obtained from Bytes end with this object.
MappedFile::~MappedFile() {
    if (data_ != nullptr) ::munmap(data_, size_);
}

}  // namespace platform
