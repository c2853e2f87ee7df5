#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "data/office/CommaText.h"
#include "data/office/OfficeCodec.h"
#include "data/office/SourceRecords.h"

// The line of a prefecture file: an office's code, city and entry as comma-text fields, then
// CR LF. The build writes it and the lookups read it; nothing else knows its layout.
namespace prefecture_line {

// Appends the line of a record. A value holding a blank, a comma or a quote is quoted, so that it
// reads back whole. `scratch` holds an entry that must be quoted while it is put together.
template <typename Text>
void Append(Text& out, const SourceRecord& record, std::string& scratch) {
    using namespace officecodec;
    const auto value = [&out](std::string_view v, bool needsQuotes) {
        if (needsQuotes) {
            AppendCommaField(out, v);
        } else {
            out.append(v);
        }
    };
    value(record.code, record.NeedsQuotes(kCode));
    out.push_back(',');
    value(record.city, record.NeedsQuotes(kCity));
    out.push_back(',');
    // Mostly written in its pieces, without putting it together first.
    if (record.NeedsQuotes(kTown) || record.NeedsQuotes(kBlock) || record.NeedsQuotes(kName)) {
        scratch.clear();
        AppendEntry(scratch, record.town, record.block, record.name);
        AppendCommaField(out, scratch);
    } else {
        AppendEntry(out, record.town, record.block, record.name);
    }
    out.append("\r\n");
}

// The fields of a line as the comma-text rule gives them.
struct Fields {
    std::string_view code, city, entry;
    size_t count = 0;  // how many of the three the line has
};

// Reads lines. A value that held doubled quotes is kept by the reader, as long as it lives.
class Reader {
  public:
    Fields Read(std::string_view line);

  private:
    LineFields split_;
    std::deque<std::string> unquoted_;  // a deque never moves what it holds
};

}  // namespace prefecture_line
