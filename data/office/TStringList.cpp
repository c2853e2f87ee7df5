/*
 * Holds a list of Ansi lines as one byte buffer and an index of spans, each an offset and a length
 * without its line break. Loading turns marked Unicode into code page 932, swaps the buffer in and
 * rebuilds the index, while adding appends to both. savedForm_ records whether the buffer already
 * equals the text to save; if it does not, Text() puts that together from the spans. Saving
 * converts back to the encoding of the last load and restores its mark.
 */
#include "data/office/TStringList.h"

#include <algorithm>

#include "data/office/ByteScan.h"
#include "data/office/CommaText.h"
#include "platform/CodePage.h"
#include "platform/Memory.h"

std::string_view TStringList::Strings(int index) const {
    if (index < 0 || index >= Count()) ThrowListIndexError(index, Count());
    return (*this)[static_cast<size_t>(index)];
}

void TStringList::Reserve(size_t lines, size_t bytes) {
    ReserveLines(lines_.size() + lines);
    buffer_.reserve(buffer_.size() + bytes + 2 * lines);
}

void TStringList::Add(std::string_view line) {
    // A line taken from this very list would dangle once the buffer grows.
    if (!line.empty() && line.data() >= buffer_.data() &&
        line.data() < buffer_.data() + buffer_.size()) {
        // The copy lies outside buffer_, so the second call gets past this test and appends.
        Add(std::string(line));
        return;
    }
    // Lines are kept as they will be saved, so saving a list made line by line copies nothing.
    const size_t needed = buffer_.size() + line.size() + 2;
    if (needed > buffer_.capacity()) {
        buffer_.reserve(std::max(needed, buffer_.capacity() * 2));
        // Must follow the reserve, which may move the buffer; only the unused tail is passed.
        platform::PopulatePages(buffer_.data() + buffer_.size(),
                                buffer_.capacity() - buffer_.size());
    }
    if (lines_.size() == lines_.capacity()) ReserveLines(std::max<size_t>(16, lines_.size() * 2));
    // The span goes in before the append, while buffer_.size() is still the new line's offset.
    // Adding "ab" and then "c" to an empty list gives {0,2} and {4,1}.
    lines_.push_back({buffer_.size(), line.size()});
    buffer_.append(line).append("\r\n");
}

void TStringList::ReserveLines(size_t count) {
    if (count <= lines_.capacity()) return;
    lines_.reserve(count);
    platform::PopulatePages(lines_.data() + lines_.size(),
                            (lines_.capacity() - lines_.size()) * sizeof(Span));
}

void TStringList::Clear() {
    buffer_.clear();
    lines_.clear();
    // An empty buffer is the saved form of no lines. encoding_ stays, so a list cleared and
    // refilled is still saved in the encoding of its last load.
    savedForm_ = true;
}

void TStringList::LoadFromFile(const std::string& path) {
    LoadFromBytes(platform::ReadWholeFile(path));
}

TextEncoding TStringList::EncodingOf(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return TextEncoding::utf8;
    if (bytes.starts_with("\xFF\xFE")) return TextEncoding::utf16le;
    if (bytes.starts_with("\xFE\xFF")) return TextEncoding::utf16be;
    return TextEncoding::ansi;
}

// The mark is cut off by length without a check, so the encoding must be the one EncodingOf gave
// for these same bytes.
std::string TStringList::AnsiTextOf(std::string_view bytes, TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::utf8:
            return platform::Utf8ToCp932(bytes.substr(3));
        case TextEncoding::utf16le:
            return platform::Utf16LeToCp932(bytes.substr(2));
        case TextEncoding::utf16be:
            return platform::Utf16BeToCp932(bytes.substr(2));
        case TextEncoding::ansi:
            break;
    }
    return std::string(bytes);
}

void TStringList::LoadFromBytes(std::string bytes) {
    const TextEncoding encoding = EncodingOf(bytes);
    // Converted before any member changes, so an exception here leaves the list as it was.
    if (encoding != TextEncoding::ansi) bytes = AnsiTextOf(bytes, encoding);
    buffer_ = std::move(bytes);
    encoding_ = encoding;
    IndexLines();
}

void TStringList::LoadAnsiFromBytes(std::string bytes) {
    buffer_ = std::move(bytes);
    encoding_ = TextEncoding::ansi;
    IndexLines();
}

void TStringList::IndexLines() {
    lines_.clear();
    // Room for lines as long as the national list's on average (about 140 bytes): the index of
    // the list is made in one piece instead of three copies, each on fresh pages (prepare 498 →
    // 408 page faults, 26.0 → 24.0 ms of CPU, medians of 15 runs).
    ReserveLines(buffer_.size() / 128 + 16);
    const char* base = buffer_.data();
    const size_t size = buffer_.size();
    bool crlfOnly = true;
    size_t start = 0;
    // For "a\r\nb\nc" the spans are {0,1}, {3,1} and {5,1}, and the lone LF clears crlfOnly. A
    // break at the very end adds no empty line after it.
    bytescan::ForEachLineBreak(base, size, [&](size_t brk, bool pair) {
        lines_.push_back({start, brk - start});
        start = brk + (pair ? 2 : 1);
        crlfOnly = crlfOnly && pair;
    });
    if (start < size) {
        lines_.push_back({start, size - start});  // text after the last break
        crlfOnly = false;
    }
    savedForm_ = crlfOnly;
}

std::string TStringList::Text() const {
    if (savedForm_) return buffer_;
    std::string text;
    // Enough for any mix of breaks, since a line gains at most the two bytes of CR LF.
    text.reserve(buffer_.size() + lines_.size() * 2);
    for (const Span& s : lines_) {
        text.append(buffer_, s.offset, s.length);
        text.append("\r\n");
    }
    return text;
}

void TStringList::SaveToFile(const std::string& path, platform::WriteMode mode) const {
    switch (encoding_) {
        case TextEncoding::ansi:
            if (savedForm_) {
                platform::WriteWholeFile(path, buffer_, mode);
            } else {
                platform::WriteWholeFile(path, Text(), mode);
            }
            break;
        case TextEncoding::utf8:
            platform::WriteWholeFile(path, "\xEF\xBB\xBF" + platform::Cp932ToUtf8(Text()), mode);
            break;
        case TextEncoding::utf16le:
            platform::WriteWholeFile(path, "\xFF\xFE" + platform::Cp932ToUtf16Le(Text()), mode);
            break;
        case TextEncoding::utf16be:
            platform::WriteWholeFile(path, "\xFE\xFF" + platform::Cp932ToUtf16Be(Text()), mode);
            break;
    }
}

void TStringList::SetCommaText(std::string_view line) {
    // The line may live in this list's own buffer, which Clear() reuses.
    const std::string copy(line);
    Clear();
    // The fields are read from the copy, so Add may grow buffer_ during the loop.
    CommaTextReader reader(copy);
    std::string_view field;
    std::string scratch;
    while (reader.Next(field, scratch)) Add(field);
}
