#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// The comma-text rule: fields end at a comma or a blank (bytes 1 to 32), a field may be quoted
// with doubled quotes inside, and a NUL ends the text. Shift-JIS bytes split the same way as
// the characters they encode, since no trail byte is a blank, comma or quote.
class CommaTextReader {
  public:
    explicit CommaTextReader(std::string_view text = {}) { Reset(text); }
    void Reset(std::string_view text);
    // Reads the next field. When `doubled` comes back set, the view still holds the doubled
    // quotes and Unquote gives the value. Returns false when the text holds no further field.
    bool Next(std::string_view& field, bool& doubled);
    // Reads the next field's value, unquoted into scratch where needed.
    bool Next(std::string_view& field, std::string& scratch);
    static void Unquote(std::string_view doubled, std::string& value);

  private:
    void SkipBlanks();
    std::string_view text_;
    size_t end_ = 0;  // shortened to the first NUL once the reader meets it
    size_t pos_ = 0;
    bool trailingEmpty_ = false;
};

// The fields of one line, split only as far as a caller reads them. Reading a field the line
// does not have raises the text list's index error, with the same figures a full split gives.
class LineFields {
  public:
    void Reset(std::string_view line);
    std::string_view operator[](size_t index);
    // Number of fields of the whole line (splits the rest of it).
    size_t Count();

  private:
    bool ReadOne();
    CommaTextReader reader_;
    std::vector<std::string_view> fields_;
    std::deque<std::string> scratch_;  // values with doubled quotes; a deque never moves them
    size_t scratchUsed_ = 0;
    bool exhausted_ = false;
};

// Writes a field so that the comma-text rule reads it back whole: quoted, with quotes doubled,
// when it holds a blank, a comma or a quote; unchanged otherwise.
void AppendCommaField(std::string& line, std::string_view field);

[[noreturn]] void ThrowListIndexError(long long index, long long count);
