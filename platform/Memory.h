#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace platform {

// From this size on a buffer is worth preparing.
constexpr std::size_t kLargeBuffer = std::size_t{1} << 20;
// Room for a large buffer: this much extra capacity lets the system back it with huge pages.
constexpr std::size_t kLargeBufferSlack = std::size_t{2} << 20;

// Maps every page of a freshly reserved large buffer in one request, in huge
// pages where the system offers them on request. On virtual machines each first touch of a
// page can cost microseconds, which for a list of some megabytes adds up to more than reading
// it. Only a hint: nothing changes if the system declines. The first `bytes` are mapped; huge
// pages may take up the rest of the capacity. A fresh `prepare` of the national list: 36.4 →
// 30.0 ms, 1321 → 496 page faults.
void PopulatePages(void* data, std::size_t bytes, std::size_t capacity = 0);

// Bytes of a file, or text being put together, that grow as needed. Never zero-filled before
// they are written, and from a megabyte on held in memory aligned to huge pages, so that the
// system can back it with a few large pages: on virtual machines every first touch of a small
// page costs microseconds.
class ByteBuffer {
  public:
    ByteBuffer() = default;
    ByteBuffer(ByteBuffer&& other) noexcept { *this = std::move(other); }
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    explicit ByteBuffer(std::string_view bytes) { append(bytes); }

    char* data() { return data_.get(); }
    const char* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data_.get(), size_}; }

    // Room for `bytes` in all; the content stays.
    void reserve(std::size_t bytes);
    // Sets the size, with room for it; bytes beyond the old size are left as they are, for the
    // caller to fill.
    void resize_for_overwrite(std::size_t bytes) {
        reserve(bytes);
        size_ = bytes;
    }
    void append(std::string_view bytes);
    void push_back(char c) {
        if (size_ == capacity_) reserve(size_ + 1);
        data_[size_++] = c;
    }
    void clear() { size_ = 0; }

  private:
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char[], Free> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

inline void ByteBuffer::append(std::string_view bytes) {
    if (bytes.empty()) return;
    if (size_ + bytes.size() > capacity_) reserve(size_ + bytes.size());
    __builtin_memcpy(data_.get() + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
}

}  // namespace platform
