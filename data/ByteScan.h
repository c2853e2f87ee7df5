#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Finding the next byte of a small class, sixteen bytes at a time where the processor allows.
// The hot loops of loading and splitting spend most of their time here.
namespace bytescan {

template <typename Block, typename Byte>
inline const char* FindFirst(const char* p, const char* end, Block block, Byte byte) {
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(block(v));
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#else
    (void)block;
#endif
    while (p < end && !byte(static_cast<unsigned char>(*p))) ++p;
    return p;
}

#if defined(__SSE2__)
inline __m128i Eq(__m128i v, char c) {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
}
// Bytes 0 to 32: NUL and the blanks.
inline __m128i AtMostSpace(__m128i v) {
    return _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x20)), v);
}
#define SORVINDA_BLOCK(expr) [](__m128i v) { return expr; }
#else
#define SORVINDA_BLOCK(expr) 0
#endif

// CR or LF.
inline const char* FindLineBreak(const char* p, const char* end) {
    return FindFirst(p, end, SORVINDA_BLOCK(_mm_or_si128(Eq(v, '\r'), Eq(v, '\n'))),
                     [](unsigned char c) { return c == '\r' || c == '\n'; });
}

// The end of an unquoted field: NUL, a blank or a comma.
inline const char* FindFieldStop(const char* p, const char* end) {
    return FindFirst(p, end, SORVINDA_BLOCK(_mm_or_si128(AtMostSpace(v), Eq(v, ','))),
                     [](unsigned char c) { return c <= 0x20 || c == ','; });
}

// The end of a field that holds nothing a value would need quotes for: NUL, a blank, a comma or
// a quote.
inline const char* FindPlainStop(const char* p, const char* end) {
    return FindFirst(
        p, end, SORVINDA_BLOCK(_mm_or_si128(_mm_or_si128(AtMostSpace(v), Eq(v, ',')), Eq(v, '"'))),
        [](unsigned char c) { return c <= 0x20 || c == ',' || c == '"'; });
}

// The end of a quoted field: a quote, or the NUL that ends the text.
inline const char* FindQuoteOrNul(const char* p, const char* end) {
    return FindFirst(p, end, SORVINDA_BLOCK(_mm_or_si128(Eq(v, '"'), Eq(v, '\0'))),
                     [](unsigned char c) { return c == '"' || c == 0; });
}

// As FindQuoteOrNul, setting `splitting` when a blank or a comma comes before the end found.
inline const char* FindQuoteOrNulNoting(const char* p, const char* end, bool& splitting) {
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto stops =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(Eq(v, '"'), Eq(v, '\0'))));
        const auto splits =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(AtMostSpace(v), Eq(v, ','))));
        if (stops != 0) {
            const unsigned first = static_cast<unsigned>(__builtin_ctz(stops));
            if ((splits & ((1u << first) - 1)) != 0) splitting = true;
            return p + first;
        }
        if (splits != 0) splitting = true;
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == 0) return p;
        if (c <= 0x20 || c == ',') splitting = true;
    }
    return p;
}

// Whether any byte of an eight-byte word is a blank (0 to 32), a comma or a quote. Exact: a
// borrow can only mark bytes after a byte that truly matches.
inline bool WordHasSplittingByte(uint64_t word) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    const auto below = [&](uint64_t w, uint64_t n) { return (w - ones * n) & ~w & highs; };
    return (below(word, 0x21) | below(word ^ (ones * ','), 1) | below(word ^ (ones * '"'), 1)) != 0;
}

// Whether a value holds anything that would split it: a blank, a comma or a quote. Values are
// mostly shorter than a vector, so their last bytes are looked at in overlapping words.
inline bool HasSplittingByte(std::string_view s) {
    const char* p = s.data();
    const size_t n = s.size();
    if (n >= 16) {
        const char* end = p + n;
        const char* stop = FindFirst(
            p, end - n % 16,
            SORVINDA_BLOCK(_mm_or_si128(_mm_or_si128(AtMostSpace(v), Eq(v, ',')), Eq(v, '"'))),
            [](unsigned char c) { return c <= 0x20 || c == ',' || c == '"'; });
        if (stop != end - n % 16) return true;
        return n % 16 != 0 && HasSplittingByte(std::string_view(end - 16, 16));
    }
    const auto load8 = [](const char* q) {
        uint64_t v;
        std::memcpy(&v, q, 8);
        return v;
    };
    if (n >= 8) return WordHasSplittingByte(load8(p)) || WordHasSplittingByte(load8(p + n - 8));
    // Shorter values in one word: two overlapping halves, or single bytes over a filler that
    // splits nothing (a build of the national list 28.3 → 27.1 M instructions).
    uint64_t word = 0x4141414141414141ull;  // "AAAAAAAA"
    if (n >= 4) {
        uint32_t low, high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + n - 4, 4);
        word = low | static_cast<uint64_t>(high) << 32;
    } else if (n > 0) {
        word = (word & ~uint64_t{0xFFFFFF}) | static_cast<unsigned char>(p[0]) |
               static_cast<uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
               static_cast<uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
    }
    return WordHasSplittingByte(word);
}

#undef SORVINDA_BLOCK

// Whether two byte runs of the same length are equal. Values compared in the lookups are a few
// bytes long, where a library call costs more than the comparison.
inline bool SameBytes(const char* a, const char* b, size_t n) {
    const auto load8 = [](const char* p) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    };
    const auto load4 = [](const char* p) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    };
    if (n >= 8) {
        // Whole words, then the last word again, overlapping what was compared.
        for (size_t i = 0; i + 8 <= n; i += 8) {
            if (load8(a + i) != load8(b + i)) return false;
        }
        return load8(a + n - 8) == load8(b + n - 8);
    }
    if (n >= 4) return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// Orders two byte runs as memcmp then length do. Postal codes are seven bytes, where a library
// call costs more than the comparison: two words, read in big-endian order.
inline int CompareBytes(std::string_view a, std::string_view b) {
    if (a.size() == 7 && b.size() == 7) {
        const auto word = [](const char* p, size_t at) {
            uint32_t v;
            std::memcpy(&v, p + at, 4);
            return __builtin_bswap32(v);
        };
        for (const size_t at : {size_t{0}, size_t{3}}) {
            const uint32_t x = word(a.data(), at);
            const uint32_t y = word(b.data(), at);
            if (x != y) return x < y ? -1 : 1;
        }
        return 0;
    }
    return a.compare(b);
}

// What the first bytes of a line must be for a walk to pass over it without cutting the line.
// Byte i passes when ((byte - low[i]) ^ equal[i]) less span[i], stopping at zero, is zero: so
// it lies in low[i] .. low[i] + span[i] where equal[i] is 0, and equals equal[i] where low[i]
// and span[i] are 0. Only the bytes whose bit is set in `need` count; no bit set, no line passes.
struct LineStart {
    static constexpr size_t kBytes = 32;
    unsigned char low[kBytes] = {};
    unsigned char equal[kBytes] = {};
    unsigned char span[kBytes] = {};
    uint32_t need = 0;
};

// The first line that starts at or after `from`, itself the start of a line, and whose first
// bytes do not pass `start`; the size of the text when every line passes. Lines are cut as
// ForEachLine cuts them. A line that starts fewer than LineStart::kBytes bytes before the end
// of the text never passes.
size_t FirstLineNotStarting(std::string_view text, size_t from, const LineStart& start);

namespace detail {
// The CR and LF bits of `blocks` blocks of 64 bytes.
void LineBreakMasks(const char* text, size_t blocks, uint64_t* cr, uint64_t* lf);

// The ways the processor may offer; each gives exactly the same answers.
enum class Vectors { portable, avx2, avx512 };
bool Offers(Vectors vectors);
size_t FirstLineNotStarting(Vectors vectors, std::string_view text, size_t from,
                            const LineStart& start);
}  // namespace detail

// Calls found(offset, pair) for every line break of the text, in order: a CR, an LF, or a CR LF
// pair, which is reported once, at its CR, with `pair` set. Works on 64-byte blocks and visits
// only the bits that are set, so a line costs a few instructions beyond the scan. When found
// returns a bool, false stops the walk; the result tells whether it went to the end.
template <typename Found>
inline bool ForEachLineBreak(const char* text, size_t size, Found found) {
    const auto report = [&found](size_t offset, bool pair) __attribute__((always_inline)) {
        if constexpr (std::is_same_v<decltype(found(offset, pair)), bool>) {
            return found(offset, pair);
        } else {
            found(offset, pair);
            return true;
        }
    };
    constexpr size_t kBatch = 64;  // blocks whose masks are made in one go
    uint64_t crs[kBatch];
    uint64_t lfs[kBatch];
    bool crBefore = false;  // the byte before the current one is a CR
    const size_t blocks = size / 64;
    for (size_t first = 0; first < blocks; first += kBatch) {
        const size_t count = std::min(kBatch, blocks - first);
        detail::LineBreakMasks(text + first * 64, count, crs, lfs);
        for (size_t b = 0; b < count; ++b) {
            const size_t offset = (first + b) * 64;
            const uint64_t cr = crs[b];
            const uint64_t lf = lfs[b];
            // An LF right after a CR belongs to the pair already reported.
            uint64_t breaks = cr | (lf & ~((cr << 1) | (crBefore ? 1u : 0u)));
            crBefore = (cr >> 63) != 0;
            const bool lfNext = offset + 64 < size && text[offset + 64] == '\n';
            const uint64_t pairs = cr & ((lf >> 1) | (lfNext ? uint64_t{1} << 63 : 0));
            while (breaks != 0) {
                const uint64_t bit = breaks & (~breaks + 1);
                if (!report(offset + static_cast<size_t>(__builtin_ctzll(breaks)),
                            (pairs & bit) != 0)) {
                    return false;
                }
                breaks &= breaks - 1;
            }
        }
    }
    for (size_t i = blocks * 64; i < size; ++i) {
        const char c = text[i];
        if (c == '\r') {
            if (!report(i, i + 1 < size && text[i + 1] == '\n')) return false;
        } else if (c == '\n' && !crBefore) {
            if (!report(i, false)) return false;
        }
        crBefore = c == '\r';
    }
    return true;
}

// Calls found(line) for every line of the text as a string list cuts it (breaks at CR, LF and
// CR LF; text after the last break is a line of its own), in order, until found returns false.
// Returns false when it was stopped.
template <typename Found>
inline bool ForEachLine(std::string_view text, Found found) {
    size_t start = 0;
    // Inlined all the way down: a call per line costs more than the line's own work.
    const bool whole = ForEachLineBreak(
        text.data(), text.size(), [&](size_t brk, bool pair) __attribute__((always_inline)) {
            const bool go = found(text.substr(start, brk - start));
            start = brk + (pair ? 2 : 1);
            return go;
        });
    if (!whole) return false;
    return start >= text.size() || found(text.substr(start));
}

}  // namespace bytescan
