#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "data/office/ByteScan.h"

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
// `Text` is a std::string or a buffer with the same append and push_back.
template <typename Text>
void AppendCommaField(Text& line, std::string_view field) {
    if (!bytescan::HasSplittingByte(field)) {
        line.append(field);
        return;
    }
    line.push_back('"');
    for (char c : field) {
        if (c == '"') line.push_back('"');
        line.push_back(c);
    }
    line.push_back('"');
}

[[noreturn]] void ThrowListIndexError(long long index, long long count);

// The first `count` fields of a line in the shape lists usually have: every field unquoted
// without a quote inside, or quoted without doubled quotes, and directly followed by a comma.
// Gives exactly what the full split gives for those fields; false when the line needs the full
// split. Bit i of `needsQuotes` is set when field i holds a blank, a comma or a quote, so that
// it needs quotes when written out.
bool SplitSimpleFields(std::string_view line, size_t count, std::string_view* fields,
                       uint32_t* needsQuotes = nullptr);

// The splitting sits in the hot loop of every lookup, so it is inlined.

inline void CommaTextReader::Reset(std::string_view text) {
    text_ = text;
    end_ = text.size();
    pos_ = 0;
    trailingEmpty_ = false;
    SkipBlanks();
}

inline void CommaTextReader::SkipBlanks() {
    // A NUL ends the text; it is found lazily, so lines are never scanned ahead of need.
    while (pos_ < end_ && static_cast<unsigned char>(text_[pos_]) <= 0x20) {
        if (text_[pos_] == '\0') {
            end_ = pos_;
            return;
        }
        ++pos_;
    }
}

inline bool CommaTextReader::Next(std::string_view& field, bool& doubled) {
    doubled = false;
    if (trailingEmpty_) {
        trailingEmpty_ = false;
        field = {};
        return true;
    }
    if (pos_ >= end_) return false;

    const char* base = text_.data();
    const char* end = base + end_;
    if (base[pos_] == '"') {
        const char* start = base + pos_ + 1;
        const char* p = start;
        for (;;) {
            const char* q = bytescan::FindQuoteOrNul(p, end);
            if (q == end || *q == '\0') {
                // Never closed: the value runs to the end of the text.
                end_ = static_cast<size_t>(q - base);
                pos_ = end_;
                field = std::string_view(start, static_cast<size_t>(q - start));
                break;
            }
            if (q + 1 < end && q[1] == '"') {
                doubled = true;
                p = q + 2;
                continue;
            }
            field = std::string_view(start, static_cast<size_t>(q - start));
            pos_ = static_cast<size_t>(q - base) + 1;
            break;
        }
    } else {
        const char* start = base + pos_;
        const char* stop = bytescan::FindFieldStop(start, end);
        field = std::string_view(start, static_cast<size_t>(stop - start));
        pos_ = static_cast<size_t>(stop - base);
    }

    SkipBlanks();
    if (pos_ < end_ && text_[pos_] == ',') {
        ++pos_;
        if (pos_ < end_ && text_[pos_] == '\0') end_ = pos_;
        if (pos_ == end_) {
            trailingEmpty_ = true;  // a comma as the last character ends with an empty field
        } else {
            SkipBlanks();
        }
    }
    return true;
}

inline void LineFields::Reset(std::string_view line) {
    reader_.Reset(line);
    fields_.clear();
    scratchUsed_ = 0;
    exhausted_ = false;
}

inline bool LineFields::ReadOne() {
    if (exhausted_) return false;
    std::string_view field;
    bool doubled = false;
    if (!reader_.Next(field, doubled)) {
        exhausted_ = true;
        return false;
    }
    if (doubled) {
        if (scratchUsed_ == scratch_.size()) scratch_.emplace_back();
        std::string& value = scratch_[scratchUsed_++];
        CommaTextReader::Unquote(field, value);
        field = value;
    }
    fields_.push_back(field);
    return true;
}

inline std::string_view LineFields::operator[](size_t index) {
    while (fields_.size() <= index) {
        if (!ReadOne()) {
            ThrowListIndexError(static_cast<long long>(index),
                                static_cast<long long>(fields_.size()));
        }
    }
    return fields_[index];
}

inline bool SplitSimpleFields(std::string_view line, size_t count, std::string_view* fields,
                              uint32_t* needsQuotes) {
    const char* p = line.data();
    const char* end = p + line.size();
    // Whether a field needs quotes is noted on the way, instead of its bytes being looked at
    // again when written out (a build of the national list 27.4 → 24.8 M instructions).
    uint32_t quotes = 0;
    for (size_t i = 0; i < count; ++i) {
        // Blanks before a field, a NUL or a missing field are left to the full split.
        if (p == end || static_cast<unsigned char>(*p) <= 0x20) return false;
        if (*p == '"') {
            const char* start = p + 1;
            bool splitting = false;
            const char* quote = bytescan::FindQuoteOrNulNoting(start, end, splitting);
            if (quote == end || *quote == '\0') return false;
            if (quote + 1 < end && quote[1] == '"') return false;  // doubled quotes
            fields[i] = std::string_view(start, static_cast<size_t>(quote - start));
            p = quote + 1;
            if (splitting) quotes |= uint32_t{1} << i;
        } else {
            // A quote inside an unquoted field is left to the full split: the field then ends at
            // a byte that needs no quotes.
            const char* stop = bytescan::FindPlainStop(p, end);
            if (stop != end && *stop == '"') return false;
            fields[i] = std::string_view(p, static_cast<size_t>(stop - p));
            p = stop;
        }
        if (i + 1 == count) break;  // what follows does not change the fields read
        if (p == end || *p != ',') return false;
        ++p;
    }
    if (needsQuotes != nullptr) *needsQuotes = quotes;
    return true;
}
