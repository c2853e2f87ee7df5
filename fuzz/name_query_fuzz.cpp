// Normalises arbitrary bytes as a search text and as a query, and checks what must hold for
// any input: well-formed UTF-8 out with no white space, katakana, small kana, capitals or
// dashes other than "-";
// code terms of digits only; and a query of several terms finds exactly the offices each of
// its terms finds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/office/TStringList.h"
#include "data/search/NameSearch.h"
#include "data/search/OfficeNames.h"

namespace {

// The code points of well-formed UTF-8; aborts on anything else.
std::vector<uint32_t> CodePoints(std::string_view s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte give the length: 110 is 2 bytes, 1110 is 3, 11110 is 4. A
        // continuation byte in lead position, or 0xF8 and above, gives 0 and aborts below.
        const size_t n = b < 0x80         ? 1
                         : (b >> 5) == 6  ? 2
                         : (b >> 4) == 14 ? 3
                         : (b >> 3) == 30 ? 4
                                          : 0;
        if (n == 0 || i + n > s.size()) std::abort();
        // Shifting the mask by n drops the length bits of the lead byte. E3 82 A2: 0xE3 & 0x0F is
        // 3, then 0xC2 after the second byte and 0x30A2 after the third.
        uint32_t c = n == 1 ? b : b & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) std::abort();
            c = (c << 6) | (t & 0x3F);
        }
        out.push_back(c);
        i += n;
    }
    return out;
}

void CheckNormal(std::string_view text) {
    for (const uint32_t c : CodePoints(text)) {
        const bool blank = c == ' ' || (c >= '\t' && c <= '\r') || c == 0x3000 || c == 0xA0;
        // Small katakana fall in this range too, so the next test lists hiragana alone. The range
        // stops short of U+30FB and U+30FC, which this test lets through.
        const bool katakana = c >= 0x30A1 && c <= 0x30F6;
        const bool smallKana = c == 0x3041 || c == 0x3043 || c == 0x3045 || c == 0x3047 ||
                               c == 0x3049 || c == 0x3063 || c == 0x3083 || c == 0x3085 ||
                               c == 0x3087 || c == 0x308E || c == 0x3095 || c == 0x3096;
        if (blank || katakana || smallKana || (c >= 'A' && c <= 'Z')) std::abort();
        if (c != '-' && IsDashLike(c)) std::abort();
    }
}

const OfficeNames& SmallIndex() {
    // Built on the first call and kept for the whole run, so each later input pays for the search
    // alone.
    static const std::unique_ptr<OfficeNames> index = [] {
        TStringList list;
        // Shift-JIS: names, readings and addresses with kana, digits and a quoted comma.
        list.LoadFromBytes(
            "1,\"\xBC\xDD\xCC\xDE\xDD\",\"\x90\x56\x95\xB7\x8E\xD0\",\"\x93\x8C\x8B\x9E\x93\x73\","
            "A,B,C,1008321,x\r\n"
            "1,\"\xB7\xDE\xDD\",\"\x8B\xE2\x8D\x73 "
            "1,2\",\"\x91\xE5\x8D\xE3\x95\x7B\",a,b,c,5308321,x\r\n"
            "1,ab,cd,ef,gh,ij,kl,0000001,x\r\n");
        return std::make_unique<OfficeNames>(std::move(list));
    }();
    return *index;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Runs before parsing, so that input the query parser refuses still has its normalised text
    // checked.
    CheckNormal(NormaliseSearchText(input));

    NameQuery query;
    try {
        query = ParseNameQuery(input);
    } catch (const BadNameQuery&) {
        // A refused query is a valid outcome; any other exception escapes and ends the run as a
        // failure.
        return 0;
    }
    for (const std::string& code : query.codePrefixes) {
        // all_of holds for an empty string, so emptiness needs its own test.
        if (code.empty() ||
            !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            std::abort();
        }
    }
    for (const std::string& text : query.texts) {
        if (text.empty()) std::abort();
        CheckNormal(text);
    }

    const OfficeNames& index = SmallIndex();
    const std::vector<uint32_t> hits = index.Find(query);
    // Together the two tests demand strictly ascending hits: sorted, with no office twice.
    if (!std::is_sorted(hits.begin(), hits.end()) ||
        std::adjacent_find(hits.begin(), hits.end()) != hits.end()) {
        std::abort();
    }
    // An empty query must find nothing. It has to leave here, since the narrowing below would run
    // no step and keep every office.
    if (query.Empty()) {
        if (!hits.empty()) std::abort();
        return 0;
    }
    std::vector<uint32_t> each(index.Size());
    for (uint32_t o = 0; o < each.size(); ++o) each[o] = o;
    // Intersects what is left with the hits of one term. The result goes to a separate vector
    // because set_intersection may not write over its inputs.
    const auto narrow = [&](NameQuery one) {
        std::vector<uint32_t> found = index.Find(one), both;
        std::set_intersection(each.begin(), each.end(), found.begin(), found.end(),
                              std::back_inserter(both));
        each = both;
    };
    // With terms finding {0,2} and {1,2}, three offices narrow from {0,1,2} to {0,2} and then {2},
    // which the whole query must equal.
    for (const std::string& code : query.codePrefixes) narrow(NameQuery{{code}, {}});
    for (const std::string& text : query.texts) narrow(NameQuery{{}, {text}});
    if (each != hits) std::abort();
    return 0;
}
