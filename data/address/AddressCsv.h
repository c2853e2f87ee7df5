#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Address lists as people keep them: CSV from a spreadsheet, UTF-8 (with or without a byte
// order mark) or Shift-JIS, rows ending in CR LF or LF, quoted fields that may hold commas,
// quotes and line breaks. Rows stream through; a row is held only while it is read.
namespace addresscsv {

enum class Encoding { utf8, utf8WithBom, shiftJis };

// Tells a file's encoding from all of its bytes, fed in pieces of any size: a byte order mark
// says UTF-8; otherwise bytes that are all well-formed UTF-8 are UTF-8 (text of ASCII alone
// included), and anything else is Shift-JIS. A sequence cut off by the end of the file alone
// does not make UTF-8 text Shift-JIS.
class EncodingSniffer {
  public:
    void Feed(std::string_view bytes);
    Encoding Result() const;
    // The file is UTF-16 text, not a list this reader can read: it starts with a UTF-16 byte
    // order mark, or its first bytes hold NUL bytes in every other place (the high bytes of
    // ASCII characters), as neither UTF-8 nor Shift-JIS text ever does.
    bool Utf16() const;

  private:
    uint64_t seen_ = 0;
    unsigned char head_[3] = {};
    bool valid_ = true;
    bool utf16_ = false;
    uint32_t nuls_[2] = {};  // NUL bytes at even and odd places among the first bytes
    int need_ = 0;           // continuation bytes still due
    unsigned char low_ = 0x80, high_ = 0xBF;  // the range of the next continuation byte
};

// Where bytes come from: fills up to `size` bytes and returns how many, 0 at the end.
using Source = std::function<size_t(char* buffer, size_t size)>;
using Sink = std::function<void(std::string_view bytes)>;

// No address is this long: a row holding a longer field, or longer than kLongestRow, is passed
// on in pieces and never held whole (an unbalanced quote makes the rest of a file one row).
inline constexpr size_t kLongestField = 64 * 1024;
inline constexpr size_t kLongestRow = 1024 * 1024;

struct Row {
    std::string_view raw;      // the row's bytes without its line end (nor a byte order mark)
    std::string_view lineEnd;  // "\r\n", "\n", "\r", or empty at the end of the file
    bool openQuote = false;    // a quoted field still open at the end of the file
    size_t line = 0;           // the line the row starts on, from 1
    size_t fields = 0;         // how many fields the row has, once it has ended
    bool tooLong = false;      // raw is only a piece of the row: RowReader::Piece gives the rest
    bool ended = true;         // raw holds the row's last bytes; lineEnd and the rest are set
};

// Splits a byte stream into rows. Line breaks inside quoted fields belong to the field.
class RowReader {
  public:
    explicit RowReader(Source source, size_t chunk = 64 * 1024);
    // The next row (a row too long to hold: its first piece); its views hold until the next
    // call. What is left of a long row is skipped. False at the end.
    bool Next(Row& row);
    // The next piece of a row too long to hold, into `row`; false once the row has ended.
    bool Piece(Row& row);
    // Bytes taken from the source so far.
    uint64_t BytesRead() const { return bytesRead_; }
    // The source started with a UTF-8 byte order mark (left out of the first row).
    bool ByteOrderMark() const { return bom_; }

  private:
    bool Fill();  // reads more at the end of the buffer; false at the end of the source
    // Reads on in the current row; false when it has no bytes at all.
    bool Scan(Row& row);

    Source source_;
    size_t chunk_;
    std::string buffer_;
    std::vector<char> piece_;
    size_t start_ = 0;  // where the next row starts in buffer_
    bool ended_ = false;
    bool first_ = true;
    bool bom_ = false;
    uint64_t bytesRead_ = 0;
    size_t line_ = 1;
    // Where the row being read stands: bytes after start_ taken so far, line breaks inside its
    // quotes, the reading state, its current field's length, its fields.
    bool inRow_ = false;
    size_t at_ = 0;
    size_t breaks_ = 0;
    int state_ = 0;
    size_t fieldLength_ = 0;
    size_t fields_ = 0;
    size_t rowLine_ = 0;
    bool long_ = false;
};

// The most fields any of the first `rows` rows of `source` has (blank rows left out); 0 for
// a source without rows.
size_t WidestRow(const Source& source, size_t rows);

// The values of a row's fields: quotes removed, doubled quotes made single. Bytes outside
// quotes are kept as they are, blanks included. An empty row has one empty field.
void SplitFields(std::string_view raw, std::vector<std::string>& fields);
// True when the row has fields and every one of them is quoted.
bool AllQuoted(std::string_view raw);
// Appends ",value" for each value, quoted when it holds a comma, a quote or a line break (or
// always, with `quote`), with quotes doubled.
void AppendFields(std::string& out, const std::vector<std::string>& values, bool quote);

// Columns are counted from 1; 0 is none.
struct Columns {
    std::vector<size_t> address;  // joined in this order
    size_t code = 0;
    size_t name = 0;
    bool header = false;
    bool split = false;  // the address cut into four more columns
};

// A data row's texts, as UTF-8.
struct AddressRow {
    std::string address;
    std::string code;
    std::string name;
    size_t line = 0;
    bool tooLong = false;  // a row too long to hold: its texts are empty and it is not placed
};

// The columns added to every data row, as UTF-8.
struct Added {
    std::string verdict;
    std::string code;
    std::string kind;
    std::string candidates;
    std::string placedAt;            // the record's address, as the list writes it
    std::vector<std::string> split;  // when asked for: prefecture, city, town, the rest
};

// Names heading the added columns when the list has a header row, and the four of the cut
// address.
extern const char* const kAddedNames[5];
extern const char* const kSplitNames[4];

using Checker = std::function<Added(const AddressRow& row)>;
// Called after each row with the bytes read so far; false stops the run.
using Progress = std::function<bool(uint64_t bytesRead)>;

// Reads every row of `source` and writes it to `sink` byte for byte, with the five columns (nine
// with `columns.split`) added at its end before its line end, in the list's encoding. Rows with no
// bytes at all stay as they are and are not checked. A quoted field left open at the end of the
// file is closed, so the added columns stay columns. An address column named twice is read once.
// Returns false when `progress` stopped it.
bool CheckList(const Source& source, const Sink& sink, Encoding encoding, const Columns& columns,
               const Checker& check, const Progress& progress = {});

}  // namespace addresscsv
