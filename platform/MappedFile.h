#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Which file, in which state: changed by any write (its time) or replaced (its inode).
struct FileIdentity {
    uint64_t size = 0;
    uint64_t modifiedNs = 0;
    uint64_t inode = 0;
    uint64_t device = 0;
};

// A regular file mapped read-only. Empty when it cannot be mapped; Error() then says why (an
// errno value).
class MappedFile {
  public:
    // Files larger than `maxBytes` are refused (EFBIG); a link is refused (ELOOP) unless
    // `followLink`. With `readInWhole` every page is read at once, for a file read from end to
    // end; otherwise a page is read when first touched.
    MappedFile(const std::string& path, std::size_t maxBytes, bool followLink = false,
               bool readInWhole = false);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool Mapped() const { return error_ == 0; }
    int Error() const { return error_; }
    std::string_view Bytes() const { return {static_cast<const char*>(data_), size_}; }
    // The file as it was when mapped.
    const FileIdentity& Identity() const { return identity_; }

  private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
    int error_ = 0;
    FileIdentity identity_;
};

}  // namespace platform
