/*
 * Cuts the input of a descriptor into lines through one buffer, in which start_ marks the first
 * byte not yet taken. Next searches the buffer and calls Fill for another block when no LF is
 * left. A read error counts as the end of the input, and the descriptor is never closed here.
 */
#include "platform/InputLines.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    int n;
    while ((n = ::poll(&p, 1, 0)) < 0 && errno == EINTR) {
    }
    // A hang-up or an error also counts, so that the following read can notice the end.
    return n > 0;
}

}  // namespace

bool InputLines::Fill(bool wait) {
    if (ended_ || (!wait && !Readable(fd_))) return false;
    // Taken lines are erased only here, once per block, not after each line.
    if (start_ > 0) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    constexpr size_t kBlock = 1 << 16;
    const size_t used = buffer_.size();
    buffer_.resize(used + kBlock);
    ssize_t n;
    while ((n = ::read(fd_, buffer_.data() + used, kBlock)) < 0 && errno == EINTR) {
    }
    buffer_.resize(used + static_cast<size_t>(n > 0 ? n : 0));
    if (n <= 0) ended_ = true;
    return n > 0;
}

bool InputLines::Next(std::string& line, bool wait) {
    size_t searched = start_;
    for (;;) {
        const void* lf = std::memchr(buffer_.data() + searched, '\n', buffer_.size() - searched);
        if (lf != nullptr) {
            const size_t end = static_cast<size_t>(static_cast<const char*>(lf) - buffer_.data());
            line.assign(buffer_, start_, end - start_);
            start_ = end + 1;
            return true;
        }
        // Fill moves the untaken bytes to the front: what was searched stays searched.
        const size_t seen = buffer_.size() - start_;
        if (!Fill(wait)) break;
        // With "ab\ncd" and "ab" taken, start_ is 3 and `seen` is 2; Fill moves "cd" to the front
        // and the search goes on at 2.
        searched = start_ + seen;
    }
    // Until the input has ended, an unfinished line stays in the buffer for a later call.
    if (ended_ && start_ < buffer_.size()) {
        line.assign(buffer_, start_, std::string::npos);
        start_ = buffer_.size();
        return true;
    }
    return false;
}

// Input to read may hold only part of a line, so Next without waiting can still return false after
// this said true.
bool InputLines::Waiting() {
    return std::memchr(buffer_.data() + start_, '\n', buffer_.size() - start_) != nullptr ||
           (!ended_ && Readable(fd_));
}

}  // namespace platform
