#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A file the user hands the program to read: only a regular file is read, and opening never
// waits on a FIFO or a device. Owns its descriptor.
class InputFile {
  public:
    enum class Status { open, cannotOpen, notRegular };

    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // With `followLinks` false a symbolic link at the last part of the path cannot be opened.
    Status Open(const std::string& path, bool followLinks = true);
    // Why it could not be opened (an errno value); 0 otherwise.
    int Error() const { return error_; }
    std::uint64_t Size() const { return size_; }
    // The first bytes, at most `count`; fewer when the file is shorter.
    std::string Head(std::size_t count) const;
    // The whole file from its start; false with `tooLarge` when it holds more than `limit`
    // bytes, or with Error() set when it cannot be read.
    bool ReadAll(std::size_t limit, std::string& bytes, bool& tooLarge);
    // Gives the descriptor away (for a library that takes it over); -1 when not open.
    int Release();

  private:
    int fd_ = -1;
    int error_ = 0;
    std::uint64_t size_ = 0;
};

}  // namespace platform
