#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/office/AnsiText.h"
#include "data/office/OfficeCodec.h"

// One office of the national list: the values the program reads, as the comma-text rule gives
// them.
struct SourceRecord {
    std::string_view prefecture, city, town, block, name, code;
    // Bit c set when the value of column c holds a blank, a comma or a quote, so that it must be
    // quoted to be read back whole.
    uint32_t needsQuotes = 0;
    bool NeedsQuotes(size_t column) const { return (needsQuotes >> column & 1) != 0; }
    // The entry the lists show: town and block, U+3000, name.
    AnsiString Entry() const;
};

// The records of the national list, one per line, taken as a walk over its lines gives them.
class SourceRecords {
  public:
    // Takes the next line of the list.
    void Take(std::string_view line);
    // The current line and its number from 0.
    std::string_view Line() const { return line_; }
    size_t Index() const { return index_; }
    // The prefecture of the line. Raises the list's index error for a line of fewer than 4
    // fields.
    std::string_view Prefecture() { return Field(3); }
    // The whole record, valid until the next line is taken. Raises the list's index error for
    // a line of fewer than 8 fields, naming field 7, the first it reads.
    const SourceRecord& Record();

  private:
    // Raises the list's index error when the line lacks the field.
    std::string_view Field(size_t index) const;

    std::string_view line_;
    size_t index_ = static_cast<size_t>(-1);
    officecodec::LineSplitter splitter_;
    officecodec::FieldViews fields_;
    bool whole_ = false;  // the line has every column read
    size_t count_ = 0;    // its number of fields, when it does not
    uint32_t needsQuotes_ = 0;
    SourceRecord record_;
};
