#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// A regular file mapped read-only, its pages read in at once. Empty when it cannot be mapped;
// Error() then says why (an errno value).
class MappedFile {
  public:
    // Files larger than `maxBytes` are refused (EFBIG); a link is refused (ELOOP) unless
    // `followLink`.
    MappedFile(const std::string& path, std::size_t maxBytes, bool followLink = false);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool Mapped() const { return error_ == 0; }
    int Error() const { return error_; }
    std::string_view Bytes() const { return {static_cast<const char*>(data_), size_}; }

  private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
    int error_ = 0;
};

}  // namespace platform
