/*
 * Brings addresses and listed town names to one comparable form and reads the numbers in them.
 * Normalise comes first: SplitTown, ChomeOf, LotOf and FloorOf work on its output, while RawAfter
 * maps a length in that output back to the text as written. SplitTown turns a town's brackets into
 * a Note with ranges or parts, which HoldsChome and HoldsLot then test against the numbers read
 * from an address. Fixed phrases are normalised too before they are compared, and kept in
 * per-thread caches.
 */
#include "data/address/AddressText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "data/office/Utf8.h"
#include "data/search/NameSearch.h"

namespace addresstext {
namespace {

// The text is the normaliser's, so always well-formed.
std::u32string Decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        // At least one byte is taken, so the loop moves on even where Length gives 0.
        const size_t n = std::max<size_t>(utf8::Length(s.substr(i)), 1);
        out.push_back(utf8::Decode(s.substr(i), n));
        i += n;
    }
    return out;
}

// The value of a kanji digit, 10 for 十, 100 for 百, or -1.
int KanjiDigit(char32_t c) {
    static constexpr std::array<std::pair<char32_t, int>, 12> kDigits{{
        {U'〇', 0},
        {U'一', 1},
        {U'二', 2},
        {U'三', 3},
        {U'四', 4},
        {U'五', 5},
        {U'六', 6},
        {U'七', 7},
        {U'八', 8},
        {U'九', 9},
        {U'十', 10},
        {U'百', 100},
    }};
    for (const auto& [kanji, value] : kDigits) {
        if (kanji == c) return value;
    }
    return -1;
}

// 三 = 3, 十二 = 12, 二十 = 20, 百五 = 105; without 十 or 百 the digits stand by place (二〇 = 20).
unsigned KanjiNumber(std::u32string_view run) {
    // One 十 or 百 anywhere in the run switches from reading by place to adding up named units.
    const bool named =
        std::any_of(run.begin(), run.end(), [](char32_t c) { return KanjiDigit(c) >= 10; });
    unsigned total = 0;
    unsigned digit = 0;
    bool pending = false;
    for (const char32_t c : run) {
        const int v = KanjiDigit(c);
        if (!named) {
            total = total * 10 + static_cast<unsigned>(v);
        } else if (v >= 10) {
            // A unit takes the digit waiting before it, or 1 when there is none: 二十三 gives 2 × 10,
            // then 3 is left waiting and added at the end, 23. 百五 gives 1 × 100 + 5.
            total += (pending ? digit : 1) * static_cast<unsigned>(v);
            pending = false;
        } else {
            digit = static_cast<unsigned>(v);
            pending = true;
        }
    }
    return named && pending ? total + digit : total;
}

constexpr std::array<std::u32string_view, 5> kCounters{U"丁目", U"条", U"線", U"番町", U"地割"};

bool CounterAt(std::u32string_view text, size_t at) {
    return std::any_of(kCounters.begin(), kCounters.end(), [&](std::u32string_view counter) {
        return text.substr(at).starts_with(counter);
    });
}

// Leading ASCII digits as a number; nullopt when there are none.
std::optional<unsigned> LeadingNumber(std::string_view& text) {
    // On success the view is moved past the digits, so callers go on with what follows; without
    // digits it stays untouched.
    size_t n = 0;
    unsigned value = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
        // Growth stops once the value has six digits, so it never exceeds 999999 and cannot
        // overflow. Further digits are still consumed, which keeps them out of the text that
        // follows.
        if (value < 100000) value = value * 10 + static_cast<unsigned>(text[n] - '0');
        ++n;
    }
    if (n == 0) return std::nullopt;
    text.remove_prefix(n);
    return value;
}

// A katakana standing alone among kanji, digits, ノ, ツ, ケ or nothing, written for the kanji it
// looks like in place names (ニ for 二, full width or half), as that kanji; in a katakana word, or
// with a sound mark, it is kana. Bytes that are not UTF-8 stay.
std::string KanjiForLookAlikes(std::string_view utf8) {
    static constexpr std::array<std::pair<char32_t, std::string_view>, 10> kLookAlike{{
        {U'ニ', "二"},
        {U'ロ', "口"},
        {U'エ', "工"},
        {U'カ', "力"},
        {U'タ', "夕"},
        {U'ﾆ', "二"},
        {U'ﾛ', "口"},
        {U'ｴ', "工"},
        {U'ｶ', "力"},
        {U'ﾀ', "夕"},
    }};
    // ノ, ツ and ケ are written among kanji as well (二ノ宮, 二ツ屋): they make no word.
    const auto kana = [](char32_t c) {
        if (c == U'ノ' || c == U'ツ' || c == U'ケ' || c == U'ヶ' || c == U'ﾉ' || c == U'ﾂ' ||
            c == U'ｹ') {
            return false;
        }
        // Sound marks, the long vowel mark and the half-width forms count as kana too, so the カ in
        // カー or before a separate ﾞ is left alone.
        return (c >= 0x3099 && c <= 0x309C) || (c >= 0x30A0 && c <= 0x30FF) ||
               (c >= 0xFF65 && c <= 0xFF9F);
    };
    std::string out;
    out.reserve(utf8.size());
    char32_t previous = 0;
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = utf8::Length(utf8.substr(i));
        if (n == 0) {
            out.push_back(utf8[i++]);
            // A byte that is not UTF-8 counts as nothing for the character after it.
            previous = 0;
            continue;
        }
        const char32_t c = utf8::Decode(utf8.substr(i), n);
        const size_t m = i + n < utf8.size() ? utf8::Length(utf8.substr(i + n)) : 0;
        const char32_t next = m == 0 ? 0 : utf8::Decode(utf8.substr(i + n), m);
        const auto alike = std::find_if(kLookAlike.begin(), kLookAlike.end(),
                                        [c](const auto& pair) { return pair.first == c; });
        if (alike != kLookAlike.end() && !kana(previous) && !kana(next)) {
            out += alike->second;
        } else {
            out.append(utf8.substr(i, n));
        }
        // The character as written is remembered, not its replacement, so in ニニ each sees kana
        // beside it and both stay.
        previous = c;
        i += n;
    }
    return out;
}

// Numbers or ranges of them, separated by 、 or ',', each or only the last followed by its
// unit (丁目, 番地 or 番), the last one open with 以上 or 以降. Empty when the text is not that.
std::vector<std::pair<unsigned, unsigned>> Ranges(std::string_view text) {
    // 番地 has to be tried before 番, or 地 would be left over and the whole text refused.
    constexpr std::string_view kUnits[] = {"丁目", "番地", "番"};
    const auto skipUnit = [&](std::string_view& rest) {
        for (const std::string_view unit : kUnits) {
            if (rest.starts_with(unit)) {
                rest.remove_prefix(unit.size());
                return;
            }
        }
    };
    std::vector<std::pair<unsigned, unsigned>> ranges;
    std::string_view rest = text;
    while (true) {
        const std::optional<unsigned> from = LeadingNumber(rest);
        if (!from) return {};
        unsigned to = *from;
        // The unit may stand at both ends, as in 1丁目〜3丁目, so it is skipped before the range sign
        // and again after the second number.
        skipUnit(rest);
        if (rest.starts_with("〜") || rest.starts_with("~")) {
            rest.remove_prefix(rest.starts_with("~") ? 1 : std::string_view("〜").size());
            const std::optional<unsigned> end = LeadingNumber(rest);
            // One range running backwards empties the whole result, not just that range.
            if (!end || *end < *from) return {};
            to = *end;
            skipUnit(rest);
        }
        if (rest.starts_with("以上") || rest.starts_with("以降")) {
            // 以上 and 以降 have the same length in UTF-8, so one size serves both. 5番地以上 gives 5 to
            // UINT32_MAX.
            rest.remove_prefix(std::string_view("以上").size());
            to = UINT32_MAX;
        }
        ranges.emplace_back(*from, to);
        if (rest.empty()) return ranges;
        // A separator must be followed by another number: 「1、」 fails at the top of the loop and
        // gives an empty result.
        if (rest.starts_with("、") || rest.starts_with(",")) {
            rest.remove_prefix(rest.starts_with(",") ? 1 : std::string_view("、").size());
        } else {
            return {};
        }
    }
}

// No ranges hold no number; HoldsLot handles its empty case before coming here.
bool Holds(const std::vector<std::pair<unsigned, unsigned>>& ranges, unsigned n) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [n](const auto& range) { return range.first <= n && n <= range.second; });
}

std::string_view WithoutLeadingBlanks(std::string_view text) {
    while (true) {
        if (text.starts_with(' ') || text.starts_with('\t')) {
            text.remove_prefix(1);
        } else if (text.starts_with("\u3000")) {
            text.remove_prefix(std::string_view("\u3000").size());
        } else {
            return text;
        }
    }
}

// Fills the cache on first use and returns a reference to it. A cache must therefore belong to a
// single phrase, since a second one would get the first one's form.
const std::string& Normalised(std::string_view utf8, std::string& cache) {
    if (cache.empty()) cache = Normalise(utf8);
    return cache;
}

}  // namespace

std::string Normalise(std::string_view utf8) {
    // Look-alikes are replaced before the search's normal form folds the kana, while they can
    // still be told by their katakana code points.
    const std::u32string text = Decode(NormaliseSearchText(KanjiForLookAlikes(utf8)));
    std::string out;
    out.reserve(text.size() * 3);
    size_t i = 0;
    while (i < text.size()) {
        if (KanjiDigit(text[i]) >= 0) {
            size_t end = i;
            while (end < text.size() && KanjiDigit(text[end]) >= 0) ++end;
            // The run is taken as long as it goes, then judged by what follows it: 十二丁目 becomes
            // 12丁目, while the 三 of 三重 stays kanji.
            if (CounterAt(text, end)) {
                out += std::to_string(KanjiNumber(std::u32string_view(text).substr(i, end - i)));
                i = end;
                continue;
            }
            for (; i < end; ++i) utf8::Append(out, text[i]);
            continue;
        }
        // One dash sign lets ChomeOf and GivenCode look for '-' alone.
        utf8::Append(out, IsDashLike(text[i]) ? U'-' : text[i]);
        ++i;
    }
    return out;
}

// Finds the cut by normalising ever different beginnings of the text in a binary search. For ３丁目５
// and 7 bytes (3丁目), the beginnings give 0, 1, 4, 7 and 8 bytes, so the cut falls after 目 and ５ is
// returned. The result is a view into the argument, which must outlive it.
std::string_view RawAfter(std::string_view utf8, size_t normalisedBytes) {
    if (normalisedBytes == 0) return WithoutLeadingBlanks(utf8);
    std::vector<size_t> starts;  // where each character of the text starts
    for (size_t i = 0; i < utf8.size(); i += std::max<size_t>(utf8::Length(utf8.substr(i)), 1)) {
        starts.push_back(i);
    }
    // The end is a possible cut too: an address used up entirely gives an empty rest.
    starts.push_back(utf8.size());
    // The first cut whose text before it is at least as long, normalised: the lengths grow with
    // the cut.
    const auto at = std::partition_point(starts.begin(), starts.end(), [&](size_t cut) {
        return Normalise(utf8.substr(0, cut)).size() < normalisedBytes;
    });
    return at == starts.end() ? std::string_view() : WithoutLeadingBlanks(utf8.substr(*at));
}

std::optional<unsigned> LotOf(std::string_view rest) {
    return LeadingNumber(rest);
}

// 3丁目5 gives 3 and 1-2-3 gives 1, but 1-2 gives nullopt. The view is a copy, so the caller's text
// does not move.
std::optional<unsigned> ChomeOf(std::string_view rest) {
    const std::optional<unsigned> n = LeadingNumber(rest);
    if (!n) return std::nullopt;
    if (rest.starts_with("丁目")) return n;
    // N-M-K: three numbers; N-M alone may as well be a lot and its number.
    if (!rest.starts_with('-')) return std::nullopt;
    rest.remove_prefix(1);
    if (!LeadingNumber(rest) || !rest.starts_with('-')) return std::nullopt;
    rest.remove_prefix(1);
    if (!LeadingNumber(rest)) return std::nullopt;
    return n;
}

std::optional<std::string> GivenCode(std::string_view utf8) {
    std::string digits;
    for (const char32_t c : Decode(Normalise(utf8))) {
        // Dashes and 〒 are skipped wherever they stand; what decides is that nothing but digits
        // remains and that there are seven.
        if (c == U'-' || c == U'〒') continue;
        if (c < U'0' || c > U'9') return std::nullopt;
        digits.push_back(static_cast<char>(c));
    }
    if (digits.size() != 7) return std::nullopt;
    return digits;
}

// Needs at least three characters, as substr throws beyond the end: 1008791 becomes 100-8791.
std::string ShownCode(std::string_view digits) {
    std::string out(digits.substr(0, 3));
    out.push_back('-');
    out.append(digits.substr(3));
    return out;
}

bool Town::HoldsChome(unsigned n) const {
    return Holds(chome, n);
}

// A town without lot ranges takes any lot, whereas HoldsChome is false when there are no 丁目
// ranges.
bool Town::HoldsLot(unsigned n) const {
    return lots.empty() || Holds(lots, n);
}

// Tries the nameless town first, then the fixed phrases in brackets, then number ranges; what fits
// none of these stays Note::other and is cut into parts. The input must come from Normalise, since
// the phrases are compared in that form.
Town SplitTown(std::string_view normalisedTown) {
    Town town;
    const size_t open = normalisedTown.find('(');
    town.base = normalisedTown.substr(0, open);
    // The city and then its lot number: a town without a name.
    thread_local std::string next, comes, lot;
    const size_t nextAt = town.base.find(Normalised("の次に", next));
    if (nextAt != std::string::npos && town.base.ends_with(Normalised("がくる場合", comes))) {
        const size_t from = nextAt + next.size();
        const std::string_view middle =
            std::string_view(town.base).substr(from, town.base.size() - comes.size() - from);
        town.lots = Ranges(middle);
        // Plain 番地 leaves the lots empty, which HoldsLot takes as any lot; 1〜19番地 gives the range
        // 1 to 19. Any other middle part falls through and the town keeps its base.
        if (middle == Normalised("番地", lot) || !town.lots.empty()) {
            town.base.clear();
            town.note = Note::lots;
            return town;
        }
    }
    if (open == std::string_view::npos) return town;
    town.note = Note::other;
    // Text after the closing bracket, or no closing bracket, leaves Note::other without parts.
    if (!normalisedTown.ends_with(')')) return town;
    std::string_view inner = normalisedTown.substr(open + 1, normalisedTown.size() - open - 2);

    // LeadingNumber moves its view, so it gets a copy and the inner text stays whole for the
    // comparisons below.
    std::string_view afterNumber = inner;
    const std::optional<unsigned> number = LeadingNumber(afterNumber);
    thread_local std::string others, exceptBuildings, basement, chome, lots;
    if (inner == Normalised("その他", others)) {
        town.note = Note::others;
    } else if (inner == Normalised("次のビルを除く", exceptBuildings)) {
        town.note = Note::exceptBuildings;
    } else if (inner == Normalised("地階・階層不明", basement)) {
        town.note = Note::basement;
    } else if (number && afterNumber == "階") {
        town.note = Note::floor;
        town.floor = *number;
    } else if (inner == Normalised("丁目", chome)) {
        town.note = Note::anyChome;
    } else if (inner == Normalised("番地", lots)) {
        town.note = Note::anyLot;
    } else if (auto ranges = Ranges(inner); !ranges.empty()) {
        // The units decide what the ranges mean: 1、3丁目 gives the 丁目 1 and 3. Numbers without a
        // unit, or with both kinds as in 1丁目、2番地, stay Note::other and become parts.
        const bool chomes = inner.ends_with("丁目");
        const bool lotted = inner.find("番") != std::string_view::npos;
        if (chomes && !lotted) {
            town.note = Note::chome;
            town.chome = std::move(ranges);
        } else if (lotted && inner.find("丁目") == std::string_view::npos) {
            town.note = Note::lots;
            town.lots = std::move(ranges);
        }
    }
    if (town.note == Note::other) {
        for (size_t from = 0; from <= inner.size();) {
            // Without another 、 the part runs to the end, and the step past it then ends the loop.
            // Empty parts are dropped.
            const size_t comma = std::min(inner.find("、", from), inner.size());
            if (comma > from) town.parts.emplace_back(inner.substr(from, comma - from));
            from = comma + std::string_view("、").size();
        }
    }
    return town;
}

// Scans from the left and returns the first floor or basement it meets; with neither, the kind
// stays missing.
Floor FloorOf(std::string_view text) {
    Floor floor;
    for (size_t i = 0; i < text.size(); ++i) {
        std::string_view rest = text.substr(i);
        // Tested before the number, so that 地下1階 is a basement and not floor 1.
        if (rest.starts_with("地下") || rest.starts_with("地階") ||
            (rest.size() > 1 && rest[0] == 'b' && rest[1] >= '0' && rest[1] <= '9')) {
            floor.kind = Floor::basement;
            return floor;
        }
        // The number was read whole from its first digit, and its later digits have the same text
        // after them.
        if (i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9') continue;
        const std::optional<unsigned> n = LeadingNumber(rest);
        if (n && (rest.starts_with("階") || rest.starts_with('f'))) {
            floor.kind = Floor::floor;
            floor.number = *n;
            return floor;
        }
    }
    return floor;
}

}  // namespace addresstext
