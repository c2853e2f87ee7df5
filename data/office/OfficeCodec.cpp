/*
 * Cuts office list lines into columns, tests whether they are offices, and builds the fields and
 * entry shown for one.
 */
#include "data/office/OfficeCodec.h"

#include <algorithm>

#include "data/office/ByteScan.h"
#include "data/office/PostalCode.h"

namespace officecodec {

bool LineSplitter::Split(std::string_view line, FieldViews& fields, std::size_t* count,
                         uint32_t* needsQuotes) {
    // On this path `count` is not written; callers may read it only after false.
    if (SplitSimpleFields(line, kColumnsRead, fields.data(), needsQuotes)) return true;
    full_.Reset(line);
    const std::size_t all = full_.Count();
    const std::size_t read = std::min(all, kColumnsRead);
    uint32_t quotes = 0;
    for (std::size_t c = 0; c < read; ++c) {
        // May point into full_'s own storage when quotes were doubled, hence valid only until the
        // next Split.
        fields[c] = full_[c];
        if (bytescan::HasSplittingByte(fields[c])) quotes |= uint32_t{1} << c;
    }
    if (count != nullptr) *count = all;
    if (needsQuotes != nullptr) *needsQuotes = quotes;
    // A line of 5 fields fills fields 0 to 4, leaves the others as they were and returns false.
    return all >= kColumnsRead;
}

bool IsOffice(LineSplitter& splitter, std::string_view line, FieldViews& fields) {
    return splitter.Split(line, fields) && IsPostalCode(fields[kCode]);
}

}  // namespace officecodec

AnsiString OfficeFields::Entry() const {
    AnsiString entry;
    // The block is passed empty because townBlock already contains it.
    officecodec::AppendEntry(entry, townBlock, {}, name);
    return entry;
}

OfficeFields OfficeFields::Of(const officecodec::FieldViews& fields) {
    using namespace officecodec;
    OfficeFields out;
    out.code = fields[kCode];
    out.prefecture = fields[kPrefecture];
    out.city = fields[kCity];
    out.townBlock = AnsiString(fields[kTown]) + AnsiString(fields[kBlock]);
    out.name = fields[kName];
    out.reading = fields[kReading];
    return out;
}
