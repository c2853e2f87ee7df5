#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/office/AnsiText.h"
#include "data/office/CommaText.h"

// Japan Post's list of business offices: the columns the program reads, the split of a line,
// what counts as an office and the entry the lists show for one. The build, the import, the
// indexes and the name search read the list through this one place.
namespace officecodec {

enum Column : std::size_t {
    kLocalCode = 0,  // the local government code, as the area list's
    kReading = 1,    // the name's reading, in half-width kana
    kName = 2,
    kPrefecture = 3,
    kCity = 4,
    kTown = 5,
    kBlock = 6,  // what follows the town: block, building
    kCode = 7,
};
// Fields a record must have.
inline constexpr std::size_t kColumnsRead = 8;

using FieldViews = std::array<std::string_view, kColumnsRead>;

// Splits a line by the comma-text rule into the columns read. A line in the usual shape (every
// field plain or quoted without doubled quotes, each directly followed by a comma) is cut in
// one pass; any other line takes the full split, which gives the same fields. The views stay
// valid until the next Split.
class LineSplitter {
  public:
    // False when the line has fewer than kColumnsRead fields; `count` then says how many it has
    // and `fields` holds those. Bit c of `needsQuotes` is set when column c holds a blank, a
    // comma or a quote, so that it must be quoted to be read back whole.
    bool Split(std::string_view line, FieldViews& fields, std::size_t* count = nullptr,
               uint32_t* needsQuotes = nullptr);

  private:
    LineFields full_;
};

// Whether a line is an office: it has the columns read, and a code of seven digits.
bool IsOffice(LineSplitter& splitter, std::string_view line, FieldViews& fields);

// Between the address and the name of an entry: U+3000 in Shift-JIS, which the comma-text rule
// does not split at.
inline constexpr std::string_view kEntrySpace = "\x81\x40";

// An office's entry: town and block joined, U+3000, the name.
template <typename Text>
void AppendEntry(Text& out, std::string_view town, std::string_view block, std::string_view name) {
    out.append(town);
    out.append(block);
    out.append(kEntrySpace);
    out.append(name);
}

}  // namespace officecodec

// The fields of one office, as Ansi text.
struct OfficeFields {
    AnsiString code;
    AnsiString prefecture;
    AnsiString city;
    AnsiString townBlock;  // town and block joined
    AnsiString name;
    AnsiString reading;  // the name's reading, as the list writes it
    // What the entries list shows: town and block, U+3000, name.
    AnsiString Entry() const;
    // The fields of a split line.
    static OfficeFields Of(const officecodec::FieldViews& fields);
};
