/*
 * Takes a version text and a comment text from the first two non-empty lines of a CP932 file and
 * gives them as UTF-8. Read loads the head of the file, LineCollector cuts it into lines, and
 * FromLines converts them, keeping a fixed message for each line that is absent.
 */
#include "data/AboutFile.h"

#include <optional>

#include "platform/CodePage.h"
#include "platform/Files.h"

namespace about_file {

const char* const kUnknownVersion = "バージョンは不明です！";
const char* const kUnknownComments = "データベース情報は不明です！";

namespace {

// The longest prefix of at most `limit` bytes that does not split a double-byte character.
std::size_t CharacterBoundary(std::string_view text, std::size_t limit) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t width =
            platform::IsCp932LeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
        // With limit 4, a single byte and two double-byte characters stop at 3, since the last
        // would end at 5.
        if (i + width > limit) break;
        i += width;
    }
    return i;
}

}  // namespace

void LineCollector::EndLine() {
    // Empty lines don't count: "\n\nA\nB" gives A and B.
    if (!current_.empty() && lines_.size() < 2) lines_.push_back(std::move(current_));
    current_.clear();
    lineCut_ = false;
}

bool LineCollector::Feed(std::string_view bytes) {
    for (const char c : bytes) {
        if (Complete()) break;
        switch (c) {
            case '\r':
                // A CR ends nothing: "a\rb" becomes "ab".
                break;
            case '\n':
                EndLine();
                break;
            case '\x1A':
                Finish();
                break;
            case '\0':
                // Bytes before the NUL stay; the rest up to the LF is skipped.
                lineCut_ = true;
                break;
            default:
                if (lineCut_) break;
                current_.push_back(c);
                if (current_.size() > kMaxLineBytes) {
                    current_.resize(CharacterBoundary(current_, kMaxLineBytes));
                    // Without this, later bytes would be appended to the shortened line.
                    lineCut_ = true;
                }
        }
    }
    return !Complete();
}

// Stores a last line that has no LF; a second call changes nothing.
void LineCollector::Finish() {
    if (ended_) return;
    EndLine();
    ended_ = true;
}

std::vector<AnsiString> FirstTwoLines(std::string_view bytes) {
    LineCollector collector;
    collector.Feed(bytes);
    collector.Finish();
    return collector.Lines();
}

AboutText FromLines(const std::vector<AnsiString>& lines) {
    AboutText text{kUnknownVersion, kUnknownComments};
    if (!lines.empty()) text.version = platform::Cp932ToUtf8(lines[0]);
    if (lines.size() >= 2) text.comments = platform::Cp932ToUtf8(lines[1]);
    return text;
}

AboutText Read(const std::string& path) {
    const std::optional<std::string> head = platform::ReadFileHead(path, kMaxFileBytes);
    if (!head) return FromLines({});
    return FromLines(FirstTwoLines(*head));
}

}  // namespace about_file
