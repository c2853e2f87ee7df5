#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/CommaText.h"

// One office of the national list as a prefecture file holds it.
struct SourceRecord {
    std::string_view prefecture;  // field 3
    std::string_view city;        // field 4
    std::string_view entry;       // fields 5 and 6, a full-width space, field 2
    std::string_view code;        // field 7
};

// The records of the national list, one per line, taken as a walk over its lines gives them. A line
// in the usual shape (every field plain or quoted without doubled quotes, each directly followed by
// a comma) is cut in one pass; any other line takes the full comma-text split, which gives the same
// fields.
class SourceRecords {
  public:
    // Takes the next line of the list.
    void Take(std::string_view line);
    // The current line and its number from 0.
    std::string_view Line() const { return line_; }
    size_t Index() const { return index_; }
    // Field 3 of the line. Raises the list's index error for a line of fewer than 4 fields.
    std::string_view Prefecture() { return Field(3); }
    // The whole record, valid until the next line is taken. Raises the list's index error for
    // a line of fewer than 8 fields, after Prefecture() has already given its prefecture.
    const SourceRecord& Record();
    // Appends the record as a prefecture file's line: code, city and entry as comma-text
    // fields, then CR LF. Returns the code. Raises the list's index error as Record() does.
    // The entry goes out in its pieces unless it needs quotes (a build of the national list
    // 29.2 → 28.3 M instructions).
    template <typename Text>
    std::string_view AppendLine(Text& out);

  private:
    std::string_view Field(size_t index) { return simple_ ? simpleFields_[index] : fields_[index]; }

    std::string_view line_;
    size_t index_ = static_cast<size_t>(-1);
    bool simple_ = false;
    uint32_t needsQuotes_ = 0;  // of a usual line: bit i set when field i needs quotes
    std::string_view simpleFields_[8];
    LineFields fields_;
    std::string entry_;
    SourceRecord record_;
};

template <typename Text>
std::string_view SourceRecords::AppendLine(Text& out) {
    constexpr std::string_view kFullWidthSpace = "\x81\x40";
    // The code first: a short line fails at field 7, as the full split reports it.
    const std::string_view code = Field(7);
    const std::string_view city = Field(4);
    const std::string_view parts[3] = {Field(5), Field(6), Field(2)};
    // The cut of a usual line has told which fields need quotes.
    const auto plain = [this](size_t f, std::string_view value) __attribute__((always_inline)) {
        return simple_ ? (needsQuotes_ & (uint32_t{1} << f)) == 0
                       : !bytescan::HasSplittingByte(value);
    };
    if (plain(7, code)) {
        out.append(code);
    } else {
        AppendCommaField(out, code);
    }
    out.push_back(',');
    if (plain(4, city)) {
        out.append(city);
    } else {
        AppendCommaField(out, city);
    }
    out.push_back(',');
    if (plain(5, parts[0]) && plain(6, parts[1]) && plain(2, parts[2])) {
        out.append(parts[0]);
        out.append(parts[1]);
        out.append(kFullWidthSpace);
        out.append(parts[2]);
    } else {
        entry_.assign(parts[0]).append(parts[1]).append(kFullWidthSpace).append(parts[2]);
        AppendCommaField(out, entry_);
    }
    out.append("\r\n");
    return code;
}
