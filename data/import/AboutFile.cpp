/*
 * Reads the two text lines of an about file, replaces or adds the second one, and words the
 * description shown for the lists in use. Bytes pass through LineCollector into at most two CP932
 * lines, which FromLines turns into UTF-8 with a fallback text for a missing one. WithComments
 * works on the raw CP932 bytes instead and finds its lines by the same rules as the collector, so
 * the two must change together. OfficesCounted writes a count that CountNamed reads back, which
 * lets DescribeLists tell an outdated count from a right one.
 */
#include "data/import/AboutFile.h"

#include <algorithm>
#include <optional>

#include "data/import/ListImport.h"
#include "platform/CodePage.h"
#include "platform/Files.h"

namespace about_file {

const char* const kUnknownVersion = "バージョンは不明です！";
const char* const kUnknownComments = "データベース情報は不明です！";
const char* const kSampleComments = "事業所の個別郵便番号データ（見本）";

namespace {

// The longest prefix of at most `limit` bytes that does not split a double-byte character.
std::size_t CharacterBoundary(std::string_view text, std::size_t limit) {
    // Walks from the start because a trail byte can have the value of a lead byte, so the end
    // alone does not tell where a character begins. With a limit of 511 and double-byte characters
    // throughout, 255 of them fill 510 bytes, the next would end at 512, and 510 is returned.
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t width =
            platform::IsCp932LeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
        if (i + width > limit) break;
        i += width;
    }
    return i;
}

}  // namespace

void LineCollector::EndLine() {
    // An empty line is dropped here, which is why blank lines before or between the two do not
    // count.
    if (!current_.empty() && lines_.size() < 2) lines_.push_back(std::move(current_));
    current_.clear();
    lineCut_ = false;
}

bool LineCollector::Feed(std::string_view bytes) {
    for (const char c : bytes) {
        // Tested for each byte, since one piece may hold more than the two lines wanted.
        if (Complete()) break;
        switch (c) {
            case '\r':
                break;
            case '\n':
                EndLine();
                break;
            case '\x1A':
                Finish();
                break;
            case '\0':
                // A line that starts with NUL stays empty and so does not count as one of the two.
                lineCut_ = true;
                break;
            default:
                if (lineCut_) break;
                current_.push_back(c);
                // Tested after the push, so a line of exactly kMaxLineBytes is kept whole and the
                // next byte triggers the cut.
                if (current_.size() > kMaxLineBytes) {
                    current_.resize(CharacterBoundary(current_, kMaxLineBytes));
                    lineCut_ = true;
                }
        }
    }
    return !Complete();
}

void LineCollector::Finish() {
    if (ended_) return;
    EndLine();
    ended_ = true;
}

std::vector<AnsiString> FirstTwoLines(std::string_view bytes) {
    LineCollector collector;
    collector.Feed(bytes);
    // Needed for a last line without LF, which would otherwise stay in current_ and be lost.
    collector.Finish();
    return collector.Lines();
}

AboutText FromLines(const std::vector<AnsiString>& lines) {
    AboutText text{kUnknownVersion, kUnknownComments};
    if (!lines.empty()) text.version = platform::Cp932ToUtf8(lines[0]);
    if (lines.size() >= 2) text.comments = platform::Cp932ToUtf8(lines[1]);
    return text;
}

namespace {

std::vector<AnsiString> LinesOf(const std::string& path) {
    const std::optional<std::string> head = platform::ReadFileHead(path, kMaxFileBytes);
    return head ? FirstTwoLines(*head) : std::vector<AnsiString>{};
}

}  // namespace

AboutText Read(const std::string& path) {
    return FromLines(LinesOf(path));
}

AboutText Read(const std::string& programAbout, const std::string& listAbout) {
    std::vector<AnsiString> lines = LinesOf(programAbout);
    if (listAbout == programAbout) return FromLines(lines);
    std::vector<AnsiString> own = LinesOf(listAbout);
    if (!lines.empty() && own.size() >= 2) {
        lines.resize(1);
        lines.push_back(std::move(own[1]));
    }
    return FromLines(lines);
}

std::optional<std::string> WithComments(std::string_view bytes, std::string_view comments) {
    // The length 4 is given because the NUL inside the literal would otherwise end the set of
    // forbidden bytes early.
    if (comments.empty() || comments.size() > kMaxLineBytes ||
        comments.find_first_of(std::string_view("\r\n\0\x1A", 4)) != std::string_view::npos) {
        return std::nullopt;
    }
    // Only the text before a byte 0x1A is read; what follows stays as it is.
    const std::size_t textEnd = std::min(bytes.find('\x1A'), bytes.size());
    // The lines reading counts, as [start, end) without their LF.
    struct Line {
        std::size_t start, end;
    };
    std::vector<Line> shown;
    for (std::size_t start = 0; start <= textEnd && shown.size() < 2;) {
        const std::size_t lf = std::min(bytes.find('\n', start), textEnd);
        const std::string_view line = bytes.substr(start, lf - start);
        const std::size_t first = line.find_first_not_of('\r');
        // The same test as LineCollector's: a line counts if something other than CR comes before
        // its first NUL. A line of CRs alone does not.
        if (first != std::string_view::npos && line[first] != '\0') shown.push_back({start, lf});
        if (lf == textEnd) break;
        start = lf + 1;
    }
    if (shown.empty()) return std::nullopt;

    const Line& version = shown[0];
    const bool crlf = version.end > version.start && bytes[version.end - 1] == '\r';
    std::string out;
    out.reserve(bytes.size() + comments.size() + 2);
    if (shown.size() == 2) {
        const Line& old = shown[1];
        // The CR lies inside the replaced range, so it has to be put back after the new text.
        const bool keepCr = old.end > old.start && bytes[old.end - 1] == '\r';
        out.append(bytes.substr(0, old.start));
        out.append(comments);
        if (keepCr) out.push_back('\r');
        out.append(bytes.substr(old.end));
        return out;
    }
    // A version line that runs to the end of the text shows no LF style to copy, so CR LF is used.
    const std::string_view eol = crlf || version.end == textEnd ? "\r\n" : "\n";
    if (version.end < textEnd) {
        // After the version line's LF.
        out.append(bytes.substr(0, version.end + 1));
        out.append(comments);
        out.append(eol);
        out.append(bytes.substr(version.end + 1));
    } else {
        // The text "1.0" followed by 0x1A becomes "1.0", CR LF, the comments, then 0x1A and
        // whatever followed it.
        out.append(bytes.substr(0, textEnd));
        out.append(eol);
        out.append(comments);
        out.append(bytes.substr(textEnd));
    }
    return out;
}

namespace {

// The sample's description starts with this too, but no digit follows, so CountNamed finds no
// count in it.
constexpr std::string_view kOfficesNamed = "事業所の個別郵便番号データ（";
constexpr std::string_view kCounted = "件";

// The count an office list's description names by number (as OfficesCounted writes it), if any.
std::optional<std::size_t> CountNamed(std::string_view comments) {
    if (!comments.starts_with(kOfficesNamed)) return std::nullopt;
    std::string_view rest = comments.substr(kOfficesNamed.size());
    std::size_t count = 0;
    bool digits = false;
    while (!rest.empty() && ((rest[0] >= '0' && rest[0] <= '9') || (digits && rest[0] == ','))) {
        if (rest[0] != ',') {
            // A number no list can hold names no count.
            if (count > (std::size_t{1} << 40)) return std::nullopt;
            // The cap tested before this step keeps the multiplication from overflowing.
            count = count * 10 + static_cast<std::size_t>(rest[0] - '0');
            digits = true;
        }
        rest.remove_prefix(1);
    }
    // Text after the counter is allowed, so a description written with `more` is still recognised.
    if (!digits || !rest.starts_with(kCounted)) return std::nullopt;
    return count;
}

}  // namespace

std::string OfficesCounted(std::size_t offices, std::string_view more) {
    std::string text(kOfficesNamed);
    text += listimport::Grouped(offices);
    text += kCounted;
    text += more;
    text += "）";
    return text;
}

void RecordCounter::Feed(std::string_view bytes) {
    for (const char c : bytes) {
        // afterCr_ outlives the call, so a CR LF split over two pieces is still one break. For
        // "a", CR, LF, "b" the CR counts one, the LF is skipped, and Count adds the open record to
        // give 2.
        if (c == '\n' && afterCr_) {
            afterCr_ = false;
            continue;
        }
        afterCr_ = c == '\r';
        if (c == '\r' || c == '\n') {
            ++count_;
            inRecord_ = false;
        } else {
            inRecord_ = true;
        }
    }
}

std::string DescribeLists(const std::string& comments, const ListsRead& lists) {
    if (comments == kUnknownComments) return comments;
    std::string text = comments;
    if (lists.offices && !lists.officesAreSample) {
        const std::optional<std::size_t> named = CountNamed(comments);
        if (comments == kSampleComments || (named && *named != *lists.offices)) {
            // The new text carries no `more`, so whatever an import noted after its count goes
            // along with the wrong count.
            text = OfficesCounted(*lists.offices);
        }
    }
    if (lists.areas) {
        text += "、地域の郵便番号データ（" + listimport::Grouped(*lists.areas) + "件）";
    }
    return text;
}

}  // namespace about_file
