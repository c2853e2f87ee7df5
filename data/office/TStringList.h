#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"

// The encoding a list detected at its last load; a later save writes the same one.
enum class TextEncoding { ansi, utf8, utf16le, utf16be };

// An ordered list of lines of Ansi text. All lines live in one buffer, so a list of the whole
// national file costs little more than the file itself.
class TStringList {
  public:
    int Count() const { return static_cast<int>(lines_.size()); }
    // Raises EStringListError for an index outside 0..Count-1.
    std::string_view Strings(int index) const;
    // Unchecked access for walks bounded by Count().
    std::string_view operator[](size_t index) const {
        return std::string_view(buffer_).substr(lines_[index].offset, lines_[index].length);
    }

    void Add(std::string_view line);
    // Room for `lines` more lines of `bytes` in all, so that adding them copies nothing twice.
    void Reserve(size_t lines, size_t bytes);
    void Clear();

    // Replaces the content by the lines of the file (byte-order marks honoured, CR, LF and
    // CR LF as breaks). Raises EFOpenError and leaves the list as it was on failure.
    void LoadFromFile(const std::string& path);
    // The same for bytes already read.
    void LoadFromBytes(std::string bytes);
    // Replaces the content by the lines of Ansi text taken as it is: no byte-order mark is
    // looked for, so the first bytes of a line are never mistaken for one.
    void LoadAnsiFromBytes(std::string bytes);
    // Writes every line followed by CR LF, in the encoding of the last load.
    void SaveToFile(const std::string& path,
                    platform::WriteMode mode = platform::WriteMode::truncate) const;
    // Replaces the content by the fields of one line.
    void SetCommaText(std::string_view line);

    // The encoding the byte-order mark at the start of the bytes gives; ansi without one.
    static TextEncoding EncodingOf(std::string_view bytes);
    // The Ansi text of bytes in that encoding, its mark dropped.
    static std::string AnsiTextOf(std::string_view bytes, TextEncoding encoding);

    TextEncoding Encoding() const { return encoding_; }
    // Every line followed by CR LF.
    std::string Text() const;
    // Hands Text() as Ansi bytes to `write`, without a copy when the buffer already holds it.
    template <class Write>
    void WriteAnsiText(Write&& write) const {
        if (savedForm_) {
            write(std::string_view(buffer_));
        } else {
            write(std::string_view(Text()));
        }
    }

  private:
    struct Span {
        size_t offset;
        size_t length;
    };
    void IndexLines();
    void ReserveLines(size_t count);

    std::string buffer_;
    std::vector<Span> lines_;
    TextEncoding encoding_ = TextEncoding::ansi;
    // The buffer is exactly the saved text: every line followed by CR LF, nothing else.
    bool savedForm_ = true;
};
