#pragma once

#include <string>

namespace platform {

// The lines of an input (the standard input by default), read in blocks as they come, telling
// whether more is there without waiting for it. A last line without LF is a line too.
class InputLines {
  public:
    explicit InputLines(int fd = 0) : fd_(fd) {}

    // The next line, without its LF. Waits for input only when `wait`; without it, false when
    // no whole line is there yet. False at the end of the input.
    bool Next(std::string& line, bool wait);
    // Whether a line, or input not yet read, is there to take without waiting.
    bool Waiting();
    // The input has ended (or failed) and every line was taken.
    bool Ended() const { return ended_ && start_ == buffer_.size(); }

  private:
    // Reads what is there, waiting for it when `wait`; false when nothing came.
    bool Fill(bool wait);

    int fd_;
    std::string buffer_;
    size_t start_ = 0;  // where the untaken lines begin
    bool ended_ = false;
};

}  // namespace platform
