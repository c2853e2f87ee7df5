#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/office/AnsiText.h"

// The about file (data/about.dat): Shift-JIS text whose first non-empty line is the version
// line and whose second is the database description.
namespace about_file {

// A line is never longer than the reading buffer of the desktop build held.
inline constexpr std::size_t kMaxLineBytes = 511;

// Collects the first two non-empty lines from the file's bytes, fed in pieces of any size.
// CR bytes are dropped, LF ends a line, a byte 0x1A ends the text, a NUL byte ends its line's
// text (as in the C string the desktop build kept), longer lines are cut at kMaxLineBytes on a
// character boundary. Reading can stop as soon as Feed returns false.
class LineCollector {
  public:
    bool Feed(std::string_view bytes);
    // The end of the file: the line in progress counts.
    void Finish();
    bool Complete() const { return ended_ || lines_.size() >= 2; }
    const std::vector<AnsiString>& Lines() const { return lines_; }

  private:
    void EndLine();

    std::vector<AnsiString> lines_;
    AnsiString current_;
    bool lineCut_ = false;  // after a NUL or the length cap: skip to the next LF
    bool ended_ = false;
};

// The first two non-empty lines of a whole text.
std::vector<AnsiString> FirstTwoLines(std::string_view bytes);

// What the About box shows, in UTF-8, with the fallback texts where a line is missing.
struct AboutText {
    std::string version;
    std::string comments;
};

extern const char* const kUnknownVersion;   // "バージョンは不明です！"
extern const char* const kUnknownComments;  // "データベース情報は不明です！"

AboutText FromLines(const std::vector<AnsiString>& lines);

// Only this much of the file is read: its lines are near its start.
inline constexpr std::size_t kMaxFileBytes = 64 * 1024;

// Reads the first kMaxFileBytes of the file at `path`. Anything but a regular file (a FIFO, a
// device) and a file that cannot be opened give both fallback texts, without waiting.
AboutText Read(const std::string& path);

// For a program whose list may lie elsewhere (the user's own list of an installed copy): the
// version line from the program's about file, the database description from the about file
// beside the list when that one has a description.
AboutText Read(const std::string& programAbout, const std::string& listAbout);

// The whole about file `bytes` with `comments` (Shift-JIS, one line) as its database
// description: the second non-empty line, as reading finds it, replaced, or one added after the
// first; every other byte kept, line ends in the file's own style. nullopt when the file has no
// version line to keep, or `comments` is no single line that reading would show whole.
std::optional<std::string> WithComments(std::string_view bytes, std::string_view comments);

// The description the bundled about file gives the sample list.
extern const char* const kSampleComments;  // "事業所の個別郵便番号データ（見本）"

// An office list named by its count, as the import describes it (UTF-8):
// 事業所の個別郵便番号データ（22,245件） and, with `more` = "、2026年6月5日に読み込み",
// 事業所の個別郵便番号データ（22,245件、2026年6月5日に読み込み）.
std::string OfficesCounted(std::size_t offices, std::string_view more = {});

// The records of a list as reading it cuts them (breaks at CR, LF and CR LF; text after the
// last break is one more), counted from its bytes fed in pieces of any size.
class RecordCounter {
  public:
    void Feed(std::string_view bytes);
    std::size_t Count() const { return count_ + (inRecord_ ? 1 : 0); }

  private:
    std::size_t count_ = 0;
    bool inRecord_ = false;  // bytes since the last break
    bool afterCr_ = false;   // an LF next belongs to that CR
};

// What was found of the lists the program reads.
struct ListsRead {
    std::optional<std::size_t> offices;  // records of the office list, when it could be read
    bool officesAreSample = false;       // the office list is the bundled sample
    std::optional<std::size_t> areas;    // records of the area list, when there is one
};

// The database description the About box shows (UTF-8), from the about file's `comments`. A
// description the list read makes wrong (the sample's for another list, an import's that counts
// another number) gives way to the list's count; any other, the sample's for the sample and an
// import's for its own list are kept. The area list follows with its count. Without a
// description (the fallback text) nothing is added.
std::string DescribeLists(const std::string& comments, const ListsRead& lists);

}  // namespace about_file
