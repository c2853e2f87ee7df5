#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// Japan Post's list of areas (ken_all): its two forms, the join of split records, the
// characters we store and the UTF-8 form we write. Every other part reads the stored form
// through this one place.
namespace areacodec {

inline constexpr std::size_t kFieldCount = 15;

enum Column : std::size_t {
    kLocalCode = 0,
    kOldCode = 1,
    kCode = 2,
    kPrefectureReading = 3,
    kCityReading = 4,
    kTownReading = 5,
    kPrefecture = 6,
    kCity = 7,
    kTown = 8,
    kFirstFlag = 9,
};

using FieldViews = std::array<std::string_view, kFieldCount>;

// Splits one line by the CSV rule Japan Post writes: a field may be quoted, with quotes doubled
// inside. The views stay valid until the next Split. False when the line does not have exactly
// kFieldCount fields; `count` then says how many it has.
class LineSplitter {
  public:
    bool Split(std::string_view line, FieldViews& fields, std::size_t& count);

  private:
    std::deque<std::string> unquoted_;  // fields that held doubled quotes
};

// Where the line from `from` ends: at its CR or LF, or at the end of the text.
std::size_t LineEnd(std::string_view text, std::size_t from);

// Whether a record has the area list's shape: 15 fields with the last six single digits. The
// office list's records have 13.
bool LooksLikeAreaRecord(std::string_view line);
// The kind of a whole file, told from its first record.
bool LooksLikeAreaList(std::string_view bytes);

enum class Problem {
    none,
    badText,        // neither valid UTF-8 nor valid Shift-JIS
    fieldCount,     // detail: the number of fields
    badCode,        // detail: the code field
    badFlag,        // detail: the flag field
    openAtChange,   // detail: the line where another code, prefecture or city starts
    openAtEnd,      //
    alreadyListed,  // an added record the list already holds
    emptyList,
};

// `line` (from 1) is the physical line of the input the problem is on, 0 for the whole input.
struct Error {
    Problem problem = Problem::none;
    std::size_t line = 0;
    std::string detail;  // UTF-8
};

std::string DescribeJa(const Error& error);
std::string DescribeEn(const Error& error);

// Reads either form (Shift-JIS with half-width readings and split records, or UTF-8 with one
// record per line; a UTF-8 byte-order mark is skipped) into records in the stored form: one
// line each, without its line end, exactly as the UTF-8 form writes it. Empty input gives no
// records. `firstLines`, when given, receives the physical line (from 1) each record starts on.
bool Read(std::string_view bytes, std::vector<std::string>& records, Error& error,
          std::vector<std::size_t>* firstLines = nullptr);

// Writes a record as the UTF-8 form does: the local government code and the flags bare, the
// other fields quoted.
std::string WriteRecord(const FieldViews& fields);

// Every record followed by CR LF.
std::string WriteList(const std::vector<std::string_view>& records);

// A reading as stored: half-width katakana composed to full width, ASCII made full width.
std::string FullWidthReading(std::string_view utf8);
// The characters of the UTF-8 form where Shift-JIS decoding gives others: U+FF5E → U+301C,
// U+FF0D → U+2212.
std::string StoredCharacters(std::string_view utf8);

// The town a user sees: empty for 「以下に掲載がない場合」, for 「Xの次に番地がくる場合」 when the
// city ends with X, and for 「X一円」 when the city ends with X; X for 「Xの次に番地がくる場合」 in
// another city; the town as written otherwise.
std::string_view DisplayedTown(std::string_view city, std::string_view town);
// The town's reading that goes with the displayed town: none when the displayed town is empty,
// the reading of X alone when a placeholder shows X.
std::string_view DisplayedTownReading(std::string_view city, std::string_view town,
                                      std::string_view reading);

}  // namespace areacodec
