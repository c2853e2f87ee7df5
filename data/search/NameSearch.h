#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/office/AnsiText.h"
#include "data/office/OfficeCodec.h"
#include "data/office/TStringList.h"

// Finding offices by what the user knows: a piece of the name, of the reading or of the
// address, or the first digits of the code. Queries come as UTF-8; what is shown comes back as
// Ansi text, as from the other lookups.

// The form every text is compared in: NFKC, katakana as hiragana, small kana at full size,
// ASCII letters in lower case, no white space; the long-vowel mark and every dash and minus
// as "-"; the extension kanji of Windows Shift-JIS in their common JIS form (髙 as 高); the
// bracketed company forms spelt out ((株) and ㈱ as 株式会社). UTF-8 in and out; ill-formed
// input becomes U+FFFD.
std::string NormaliseSearchText(std::string_view utf8);
// The same for many fields at once: LF survives, so it can end each field.
std::string NormaliseSearchLines(std::string_view utf8);

// The first place at or after `from` where `needle` starts in `hay`, or npos; made for
// normalised Japanese text.
size_t FindSearchText(std::string_view hay, std::string_view needle, size_t from);

// The characters typed for "-" in a code or for the long vowel of a reading: "-", ー, ｰ,
// U+2010 to U+2015, − and －.
bool IsDashLike(char32_t c);

// A query Shift-JIS cannot hold: the list cannot contain what it asks for.
class BadNameQuery : public std::runtime_error {
  public:
    explicit BadNameQuery(const std::string& text);
    // The UTF-8 text that cannot be written in Shift-JIS.
    const std::string& Text() const { return text_; }

  private:
    std::string text_;
};

struct NameQuery {
    std::vector<std::string> codePrefixes;  // ASCII digits
    std::vector<std::string> texts;         // normalised UTF-8
    bool Empty() const { return codePrefixes.empty() && texts.empty(); }
};

// The normalised texts of many records end to end: record i spans starts[i] to starts[i + 1].
struct SearchTexts {
    std::string_view haystack;
    std::span<const uint32_t> starts;
};

// The records, ascending, whose text holds every one of `texts`; only those of `within` when it
// is given (ascending as well). No texts: `within` itself.
std::vector<uint32_t> FindEveryText(const SearchTexts& records,
                                    const std::vector<std::string>& texts,
                                    std::optional<std::vector<uint32_t>> within);

// Splits a query at blanks, U+3000 and tabs and normalises each term. A term that is only
// ASCII digits once "〒" and "-" are gone asks for a code prefix. A term holding a company
// word (株式会社, 有限会社, ...) is split into that word and the rest. Terms that normalise to
// nothing are dropped, and so are those that find nothing another term does not: a repeated
// term, a text another text holds, a code prefix another prefix starts with. Throws BadNameQuery,
// unless `anyText` allows terms Shift-JIS cannot hold (lists in UTF-8 may hold them).
NameQuery ParseNameQuery(std::string_view utf8, bool anyText = false);
