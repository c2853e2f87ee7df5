#include "platform/Memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace platform {

namespace {

void* Address(std::uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

}  // namespace

void PopulatePages(void* data, std::size_t bytes, std::size_t capacity) {
    // Smaller buffers mostly reuse memory freed before, which has its pages already.
    if (data == nullptr || bytes < kLargeBuffer) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const auto end = begin + bytes;
    // Huge pages only where a whole one lies inside the buffer, so nothing else is affected.
    constexpr std::uintptr_t huge = kLargeBufferSlack;
    const std::uintptr_t hugeBegin = (begin + huge - 1) & ~(huge - 1);
    // One past the data takes its whole size at once: only when the data fills half of it
    // (peak of prepare above its baseline, 20 runs: 1.45–2.07 → 1.37–1.70 × the source, at
    // the same 388 page faults).
    const std::uintptr_t hugeEnd =
        std::min((begin + std::max(bytes, capacity)) & ~(huge - 1), (end + huge / 2) & ~(huge - 1));
    if (hugeBegin < hugeEnd) ::madvise(Address(hugeBegin), hugeEnd - hugeBegin, MADV_HUGEPAGE);
    // Every page from the first to the last byte holds part of the buffer, so all are ours.
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = begin & ~(page - 1);
    const std::uintptr_t last = (end + page - 1) & ~(page - 1);
    ::madvise(Address(first), last - first, MADV_POPULATE_WRITE);
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
}

void ByteBuffer::reserve(std::size_t bytes) {
    if (bytes <= capacity_) return;
    std::size_t capacity = std::max({bytes, capacity_ * 2, std::size_t{64}});
    char* fresh = nullptr;
    if (capacity >= kLargeBuffer) {
        // Whole huge pages from an aligned start: every page of the buffer can be a large one.
        constexpr std::size_t huge = kLargeBufferSlack;
        capacity = (capacity + huge - 1) & ~(huge - 1);
        fresh = static_cast<char*>(std::aligned_alloc(huge, capacity));
        if (fresh != nullptr) ::madvise(fresh, capacity, MADV_HUGEPAGE);
    } else {
        fresh = static_cast<char*>(std::malloc(capacity));
    }
    if (fresh == nullptr) throw std::bad_alloc();
    if (size_ > 0) std::memcpy(fresh, data_.get(), size_);
    data_.reset(fresh);
    capacity_ = capacity;
}

}  // namespace platform
