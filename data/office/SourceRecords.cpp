#include "data/office/SourceRecords.h"

#include "data/office/OfficeList.h"

AnsiString SourceRecord::Entry() const {
    AnsiString entry;
    office_list::AppendEntry(entry, town, block, name);
    return entry;
}

void SourceRecords::Take(std::string_view line) {
    line_ = line;
    ++index_;
    // Usual lines cut in one pass: prepare 36.3 → 34.6 ms of CPU (medians of 15 runs).
    simple_ = SplitSimpleFields(line, office_list::kColumnsRead, simpleFields_, &needsQuotes_);
    if (!simple_) fields_.Reset(line);
}

const SourceRecord& SourceRecords::Record() {
    using namespace office_list;
    // The code first: a short line fails at field 7, as the full split reports it.
    record_.code = Field(kCode);
    record_.prefecture = Field(kPrefecture);
    record_.city = Field(kCity);
    record_.town = Field(kTown);
    record_.block = Field(kBlock);
    record_.name = Field(kName);
    if (simple_) {
        record_.needsQuotes = needsQuotes_;
    } else {
        record_.needsQuotes = 0;
        for (const size_t c : {kName, kCity, kTown, kBlock, kCode}) {
            if (bytescan::HasSplittingByte(Field(c))) record_.needsQuotes |= uint32_t{1} << c;
        }
    }
    return record_;
}
