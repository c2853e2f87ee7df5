#include "data/search/NameSearch.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <unordered_set>

#include "data/office/CommaText.h"
#include "data/office/NameList.h"
#include "data/office/OfficeCodec.h"
#include "data/office/Utf8.h"
#include "platform/CodePage.h"

namespace {

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";  // U+3000
constexpr std::string_view kPostalMark = "\xE3\x80\x92";        // U+3012 〒

const icu::Normalizer2& Nfkc() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status) || nfkc == nullptr) {
        throw std::runtime_error(std::string("Unicode normalisation unavailable: ") +
                                 u_errorName(status));
    }
    return *nfkc;
}

UChar32 FullSizeKana(UChar32 c) {
    switch (c) {
        case 0x3041:  // ぁ
        case 0x3043:  // ぃ
        case 0x3045:  // ぅ
        case 0x3047:  // ぇ
        case 0x3049:  // ぉ
        case 0x3063:  // っ
        case 0x3083:  // ゃ
        case 0x3085:  // ゅ
        case 0x3087:  // ょ
        case 0x308E:  // ゎ
            return c + 1;
        case 0x3095:        // ゕ
            return 0x304B;  // か
        case 0x3096:        // ゖ
            return 0x3051;  // け
        default:
            return c;
    }
}

// Kanji of Windows Shift-JIS outside JIS X 0208 and the common form each folds to, by code.
struct KanjiFold {
    char32_t from;
    char32_t to;
};
constexpr KanjiFold kKanjiFolds[] = {
#include "data/search/KanjiFolds.inc"
};

UChar32 CommonKanji(UChar32 c) {
    const auto* end = std::end(kKanjiFolds);
    const auto* at =
        std::lower_bound(std::begin(kKanjiFolds), end, static_cast<char32_t>(c),
                         [](const KanjiFold& fold, char32_t code) { return fold.from < code; });
    return at != end && at->from == static_cast<char32_t>(c) ? static_cast<UChar32>(at->to) : c;
}

// The company forms written short in brackets, as NFKC leaves ㈱ and （株）, and the words they
// stand for. Each word is also a query term of its own.
struct CompanyForm {
    std::string_view shortForm;
    std::string_view word;
};
constexpr CompanyForm kCompanyForms[] = {
    {"(株)", "株式会社"}, {"(有)", "有限会社"}, {"(名)", "合名会社"}, {"(資)", "合資会社"},
    {"(同)", "合同会社"}, {"(財)", "財団法人"}, {"(社)", "社団法人"},
};

std::string SpellOutCompanyForms(std::string text) {
    if (text.find('(') == std::string::npos) return text;
    for (const CompanyForm& form : kCompanyForms) {
        for (size_t at = text.find(form.shortForm); at != std::string::npos;
             at = text.find(form.shortForm, at + form.word.size())) {
            text.replace(at, form.shortForm.size(), form.word);
        }
    }
    return text;
}

// With keepLineBreaks, LF survives as the end of a field of the index.
std::string Normalise(std::string_view utf8, bool keepLineBreaks) {
    // Ill-formed sequences become U+FFFD, so the normaliser only ever sees well-formed text.
    const std::string input = utf8::WellFormed(utf8);
    std::string nfkc;
    nfkc.reserve(input.size());
    {
        icu::StringByteSink<std::string> sink(&nfkc);
        UErrorCode status = U_ZERO_ERROR;
        Nfkc().normalizeUTF8(0, icu::StringPiece(input.data(), static_cast<int32_t>(input.size())),
                             sink, nullptr, status);
        if (U_FAILURE(status)) {
            throw std::runtime_error(std::string("Unicode normalisation failed: ") +
                                     u_errorName(status));
        }
    }
    // Nothing below makes a character longer, so the result is written over its own input.
    const std::string_view s = nfkc;
    char* out = nfkc.data();
    size_t read = 0;
    size_t written = 0;
    while (read < s.size()) {
        // The normaliser's output is well-formed: the floor of one byte only keeps the walk going.
        const std::string_view rest(s.data() + read, s.size() - read);
        const size_t length = std::max<size_t>(utf8::Length(rest), 1);
        auto c = static_cast<UChar32>(utf8::Decode(rest, length));
        read += length;
        if (c == '\n' && keepLineBreaks) {
            out[written++] = '\n';
            continue;
        }
        if (u_isUWhiteSpace(c)) continue;
        if (IsDashLike(static_cast<char32_t>(c))) {
            c = '-';
        } else if (c >= 0x30A1 && c <= 0x30F6) {
            c -= 0x60;  // katakana to hiragana
        } else if (c >= 0x4E00) {
            c = CommonKanji(c);  // both forms are three bytes in UTF-8
        }
        c = FullSizeKana(c);
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        written += utf8::Encode(static_cast<char32_t>(c), out + written);
    }
    nfkc.resize(written);
    return SpellOutCompanyForms(std::move(nfkc));
}

// A text term split at the company words it holds: the words and the pieces between them,
// each a term of its own, so "株式会社伊藤忠商事" finds 「伊藤忠商事　株式会社」.
void AddTextTerms(std::string text, std::vector<std::string>& terms) {
    size_t from = 0;
    while (from < text.size()) {
        size_t first = std::string::npos;
        std::string_view word;
        for (const CompanyForm& form : kCompanyForms) {
            const size_t at = text.find(form.word, from);
            if (at < first) {
                first = at;
                word = form.word;
            }
        }
        if (first == std::string::npos) break;
        if (first > from) terms.push_back(text.substr(from, first - from));
        terms.emplace_back(word);
        from = first + word.size();
    }
    if (from == 0) {
        terms.push_back(std::move(text));
    } else if (from < text.size()) {
        terms.push_back(text.substr(from));
    }
}

bool HoldsInShiftJis(std::string_view utf8) {
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; })) return true;
    return platform::Cp932ToUtf8(platform::Utf8ToCp932(utf8)) == utf8;
}

// Every dash-like character as "-"; ill-formed bytes are left for the normaliser.
std::string WithHyphens(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const std::string_view rest = utf8.substr(i);
        const size_t span = utf8::Span(rest);
        const size_t length = utf8::Length(rest);
        if (length > 0 && IsDashLike(utf8::Decode(rest, length))) {
            out.push_back('-');
        } else {
            out.append(rest.substr(0, span));
        }
        i += span;
    }
    return out;
}

std::string WithoutCodeMarks(std::string_view term) {
    std::string out;
    for (size_t i = 0; i < term.size();) {
        if (term[i] == '-') {
            ++i;
        } else if (term.substr(i, kPostalMark.size()) == kPostalMark) {
            i += kPostalMark.size();
        } else {
            out.push_back(term[i++]);
        }
    }
    return out;
}

bool AllAsciiDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The first place at or after `from` where the needle starts, or npos. Two bytes of the needle
// are tested sixteen places at a time, the rest only where both agree. Japanese text in UTF-8
// repeats a few lead bytes everywhere, so the two are the last bytes of the needle's first and
// last characters, which vary far more.
size_t FindBytes(std::string_view hay, std::string_view needle, size_t from) {
    const size_t m = needle.size();
    const size_t n = hay.size();
    if (m == 0) return from <= n ? from : std::string_view::npos;
    if (m > n || from > n - m) return std::string_view::npos;
    const char* h = hay.data();
    const char* nd = needle.data();
    const size_t b = m - 1;
    size_t a = 1;
    while (a < m && (static_cast<unsigned char>(nd[a]) & 0xC0) == 0x80) ++a;
    a = a - 1;  // the last byte of the first character
    if (a == b && m > 1) a = b - 1;
    size_t i = from;
#if SORVINDA_SSE2
    const __m128i first = _mm_set1_epi8(nd[a]);
    const __m128i last = _mm_set1_epi8(nd[b]);
    while (i + 16 + b <= n) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + a));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + b));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(va, first), _mm_cmpeq_epi8(vb, last))));
        while (mask != 0) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
            if (std::memcmp(h + at, nd, m) == 0) return at;
            mask &= mask - 1;
        }
        i += 16;
    }
#endif
    for (; i + m <= n; ++i) {
        if (h[i + a] == nd[a] && h[i + b] == nd[b] && std::memcmp(h + i, nd, m) == 0) return i;
    }
    return std::string_view::npos;
}

// Every code must start with each prefix: a prefix that starts another asks nothing more, and
// two that differ where both have digits leave no code at all.
void DropImpliedPrefixes(std::vector<std::string>& prefixes) {
    if (prefixes.size() < 2) return;
    const auto longest = std::max_element(
        prefixes.begin(), prefixes.end(),
        [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    std::vector<std::string> kept{*longest};
    for (const std::string& prefix : prefixes) {
        if (!kept.front().starts_with(prefix)) {
            kept.push_back(prefix);  // with the longest, nothing matches: no more are needed
            break;
        }
    }
    prefixes = std::move(kept);
}

// A text that another text of the query holds, or that comes again, finds nothing the other does
// not: looking for it again would only cost a pass over every record left (ten thousand times
// "あ" took seconds). The order of the rest is kept.
void DropImpliedTexts(std::vector<std::string>& texts) {
    if (texts.size() < 2) return;
    std::vector<size_t> longestFirst;
    {
        std::unordered_set<std::string_view> seen;
        for (size_t i = 0; i < texts.size(); ++i) {
            if (seen.insert(texts[i]).second) longestFirst.push_back(i);
        }
    }
    std::stable_sort(longestFirst.begin(), longestFirst.end(),
                     [&texts](size_t a, size_t b) { return texts[a].size() > texts[b].size(); });
    // The texts kept so far, each ended by LF, which no text holds. Dropping a text only saves
    // work, so the look stops once it has read many times the query's own bytes.
    std::string kept;
    size_t queryBytes = 0;
    for (const std::string& text : texts) queryBytes += text.size() + 1;
    size_t budget = 64 * queryBytes + (size_t{1} << 20);
    std::vector<bool> keep(texts.size(), false);
    for (const size_t i : longestFirst) {
        if (kept.size() <= budget) {
            budget -= kept.size();
            if (FindBytes(kept, texts[i], 0) != std::string_view::npos) continue;
        }
        kept += texts[i];
        kept += '\n';
        keep[i] = true;
    }
    std::vector<std::string> out;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (keep[i]) out.push_back(std::move(texts[i]));
    }
    texts = std::move(out);
}

}  // namespace

bool IsDashLike(char32_t c) {
    return c == '-' || c == 0x30FC || c == 0xFF70 || (c >= 0x2010 && c <= 0x2015) || c == 0x2212 ||
           c == 0xFF0D;
}

std::string NormaliseSearchText(std::string_view utf8) {
    return Normalise(utf8, false);
}

std::string NormaliseSearchLines(std::string_view utf8) {
    return Normalise(utf8, true);
}

size_t FindSearchText(std::string_view hay, std::string_view needle, size_t from) {
    return FindBytes(hay, needle, from);
}

std::vector<uint32_t> FindEveryText(const SearchTexts& records,
                                    const std::vector<std::string>& texts,
                                    std::optional<std::vector<uint32_t>> within) {
    const std::string_view hay = records.haystack;
    const std::span<const uint32_t> starts = records.starts;
    // Appends the records `first` to `last` whose text holds the text, looking at their texts in
    // one pass. No text runs over the end of its record: texts hold no LF.
    const auto holders = [&](uint32_t first, uint32_t last, std::string_view text,
                             std::vector<uint32_t>& hits) {
        const std::string_view run = hay.substr(0, starts[last + 1]);
        uint32_t record = first;
        size_t at = FindBytes(run, text, starts[first]);
        while (at != std::string_view::npos) {
            // Hits are dense for broad terms: a step at a time costs least over the whole walk.
            while (starts[record + 1] <= at) ++record;
            hits.push_back(record);
            at = FindBytes(run, text, starts[record + 1]);
        }
    };
    // The longest text first: it usually leaves the fewest records to look at for the others.
    std::vector<std::string_view> longestFirst(texts.begin(), texts.end());
    std::stable_sort(longestFirst.begin(), longestFirst.end(),
                     [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
    for (const std::string_view text : longestFirst) {
        std::vector<uint32_t> hits;
        if (!within) {
            if (starts.size() > 1) holders(0, static_cast<uint32_t>(starts.size() - 2), text, hits);
        } else {
            // Only the records left, each run of records that follow each other in one pass.
            for (size_t k = 0; k < within->size();) {
                size_t j = k;
                while (j + 1 < within->size() && (*within)[j + 1] == (*within)[j] + 1) ++j;
                holders((*within)[k], (*within)[j], text, hits);
                k = j + 1;
            }
        }
        within = std::move(hits);
        if (within->empty()) break;
    }
    return within ? std::move(*within) : std::vector<uint32_t>();
}

BadNameQuery::BadNameQuery(const std::string& text)
    : std::runtime_error("'" + text + "' cannot be written in Shift-JIS"), text_(text) {}

NameQuery ParseNameQuery(std::string_view typed, bool anyText) {
    NameQuery query;
    // Dashes Shift-JIS lacks (−, –) ask for what "-" asks for.
    const std::string folded = WithHyphens(typed);
    const std::string_view utf8 = folded;
    // One look at the whole query; its terms are looked at alone only to name the bad one.
    const bool holds = anyText || HoldsInShiftJis(utf8);
    // A term typed again is normalised once (ten thousand times "あ" cost more to normalise than
    // to find).
    std::unordered_set<std::string_view> seen;
    size_t i = 0;
    while (i <= utf8.size()) {
        // Terms end at a blank, a tab or U+3000.
        size_t end = i;
        size_t gap = 0;
        while (end < utf8.size()) {
            if (utf8[end] == ' ' || utf8[end] == '\t') {
                gap = 1;
                break;
            }
            if (utf8.substr(end, kIdeographicSpace.size()) == kIdeographicSpace) {
                gap = kIdeographicSpace.size();
                break;
            }
            ++end;
        }
        const std::string_view term = utf8.substr(i, end - i);
        if (!term.empty() && seen.insert(term).second) {
            if (!holds && !HoldsInShiftJis(term)) throw BadNameQuery(std::string(term));
            std::string normal = NormaliseSearchText(term);
            if (!normal.empty()) {
                std::string digits = WithoutCodeMarks(normal);
                if (AllAsciiDigits(digits)) {
                    query.codePrefixes.push_back(std::move(digits));
                } else {
                    AddTextTerms(std::move(normal), query.texts);
                }
            }
        }
        if (gap == 0) break;
        i = end + gap;
    }
    if (!holds) throw BadNameQuery(std::string(utf8));  // no term alone, but not the whole
    DropImpliedPrefixes(query.codePrefixes);
    DropImpliedTexts(query.texts);
    return query;
}
