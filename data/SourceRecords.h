#pragma once

#include <cstddef>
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

  private:
    std::string_view Field(size_t index) { return simple_ ? simpleFields_[index] : fields_[index]; }

    std::string_view line_;
    size_t index_ = static_cast<size_t>(-1);
    bool simple_ = false;
    std::string_view simpleFields_[8];
    LineFields fields_;
    std::string entry_;
    SourceRecord record_;
};
