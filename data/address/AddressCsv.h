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
    // The file starts with a UTF-16 byte order mark: not a list this reader can read.
    bool Utf16() const { return utf16_; }

  private:
    uint64_t seen_ = 0;
    unsigned char head_[3] = {};
    bool valid_ = true;
    bool utf16_ = false;
    int need_ = 0;                            // continuation bytes still due
    unsigned char low_ = 0x80, high_ = 0xBF;  // the range of the next continuation byte
};

// Where bytes come from: fills up to `size` bytes and returns how many, 0 at the end.
using Source = std::function<size_t(char* buffer, size_t size)>;
using Sink = std::function<void(std::string_view bytes)>;

struct Row {
    std::string_view raw;      // the row's bytes without its line end (nor a byte order mark)
    std::string_view lineEnd;  // "\r\n", "\n", "\r", or empty at the end of the file
    bool openQuote = false;    // a quoted field still open at the end of the file
    size_t line = 0;           // the line the row starts on, from 1
};

// Splits a byte stream into rows. Line breaks inside quoted fields belong to the field.
class RowReader {
  public:
    explicit RowReader(Source source, size_t chunk = 64 * 1024);
    // The next row; its views hold until the next call. False at the end.
    bool Next(Row& row);
    // Bytes taken from the source so far.
    uint64_t BytesRead() const { return bytesRead_; }
    // The source started with a UTF-8 byte order mark (left out of the first row).
    bool ByteOrderMark() const { return bom_; }

  private:
    bool Fill();  // reads more at the end of the buffer; false at the end of the source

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
};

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
// file is closed, so the added columns stay columns. Returns false when `progress` stopped it.
bool CheckList(const Source& source, const Sink& sink, Encoding encoding, const Columns& columns,
               const Checker& check, const Progress& progress = {});

}  // namespace addresscsv
