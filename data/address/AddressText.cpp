#include "data/address/AddressText.h"

#include <algorithm>
#include <array>

#include "data/search/NameSearch.h"
#include "data/office/Utf8.h"

namespace addresstext {
namespace {

// The text is the normaliser's, so always well-formed.
std::u32string Decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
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
    size_t n = 0;
    unsigned value = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
        if (value < 100000) value = value * 10 + static_cast<unsigned>(text[n] - '0');
        ++n;
    }
    if (n == 0) return std::nullopt;
    text.remove_prefix(n);
    return value;
}

const std::string& Normalised(std::string_view utf8, std::string& cache) {
    if (cache.empty()) cache = Normalise(utf8);
    return cache;
}

}  // namespace

std::string Normalise(std::string_view utf8) {
    const std::u32string text = Decode(NormaliseSearchText(utf8));
    std::string out;
    out.reserve(text.size() * 3);
    size_t i = 0;
    while (i < text.size()) {
        if (KanjiDigit(text[i]) >= 0) {
            size_t end = i;
            while (end < text.size() && KanjiDigit(text[end]) >= 0) ++end;
            if (CounterAt(text, end)) {
                out += std::to_string(KanjiNumber(std::u32string_view(text).substr(i, end - i)));
                i = end;
                continue;
            }
            for (; i < end; ++i) utf8::Append(out, text[i]);
            continue;
        }
        utf8::Append(out, IsDashLike(text[i]) ? U'-' : text[i]);
        ++i;
    }
    return out;
}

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
        if (c == U'-' || c == U'〒') continue;
        if (c < U'0' || c > U'9') return std::nullopt;
        digits.push_back(static_cast<char>(c));
    }
    if (digits.size() != 7) return std::nullopt;
    return digits;
}

std::string ShownCode(std::string_view digits) {
    std::string out(digits.substr(0, 3));
    out.push_back('-');
    out.append(digits.substr(3));
    return out;
}

bool Town::HoldsChome(unsigned n) const {
    return std::any_of(chome.begin(), chome.end(),
                       [n](const auto& range) { return range.first <= n && n <= range.second; });
}

Town SplitTown(std::string_view normalisedTown) {
    Town town;
    const size_t open = normalisedTown.find('(');
    if (open == std::string_view::npos) {
        town.base = normalisedTown;
        return town;
    }
    town.base = normalisedTown.substr(0, open);
    town.note = Note::other;
    if (!normalisedTown.ends_with(')')) return town;
    std::string_view inner = normalisedTown.substr(open + 1, normalisedTown.size() - open - 2);

    std::string_view afterNumber = inner;
    const std::optional<unsigned> number = LeadingNumber(afterNumber);
    thread_local std::string others, exceptBuildings, basement;
    if (inner == Normalised("その他", others)) {
        town.note = Note::others;
    } else if (inner == Normalised("次のビルを除く", exceptBuildings)) {
        town.note = Note::exceptBuildings;
    } else if (inner == Normalised("地階・階層不明", basement)) {
        town.note = Note::basement;
    } else if (number && afterNumber == "階") {
        town.note = Note::floor;
        town.floor = *number;
    } else {
        // Numbers or ranges of them, separated by 、 or ',', each or only the last followed by
        // 丁目.
        std::vector<std::pair<unsigned, unsigned>> ranges;
        std::string_view rest = inner;
        bool ended = false;
        while (!ended) {
            const std::optional<unsigned> from = LeadingNumber(rest);
            if (!from) return town;
            unsigned to = *from;
            rest.remove_prefix(rest.starts_with("丁目") ? std::string_view("丁目").size() : 0);
            if (rest.starts_with("〜") || rest.starts_with("~")) {
                rest.remove_prefix(rest.starts_with("~") ? 1 : std::string_view("〜").size());
                const std::optional<unsigned> end = LeadingNumber(rest);
                if (!end || *end < *from) return town;
                to = *end;
                rest.remove_prefix(rest.starts_with("丁目") ? std::string_view("丁目").size() : 0);
            }
            ranges.emplace_back(*from, to);
            if (rest.empty()) {
                ended = true;
            } else if (rest.starts_with("、") || rest.starts_with(",")) {
                rest.remove_prefix(rest.starts_with(",") ? 1 : std::string_view("、").size());
            } else {
                return town;
            }
        }
        if (!inner.ends_with("丁目")) return town;
        town.note = Note::chome;
        town.chome = std::move(ranges);
    }
    return town;
}

Floor FloorOf(std::string_view text) {
    Floor floor;
    for (size_t i = 0; i < text.size(); ++i) {
        std::string_view rest = text.substr(i);
        if (rest.starts_with("地下") || rest.starts_with("地階") ||
            (rest.size() > 1 && rest[0] == 'b' && rest[1] >= '0' && rest[1] <= '9')) {
            floor.kind = Floor::basement;
            return floor;
        }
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
