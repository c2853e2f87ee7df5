#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// SSE2 comes with every x86-64 processor; a build with SORVINDA_PORTABLE uses the portable code
// everywhere, so that path is tested too.
#if defined(__SSE2__) && !defined(SORVINDA_PORTABLE)
#define SORVINDA_SSE2 1
#include <emmintrin.h>
#endif

// Finding the next byte of a small class, sixteen bytes at a time with SSE2. Loading the list
// and splitting its lines spend most of their time here.
namespace bytescan {

template <typename Block, typename Byte>
inline const char* FindFirst(const char* p, const char* end, Block block, Byte byte) {
#if SORVINDA_SSE2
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

#if SORVINDA_SSE2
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
#if SORVINDA_SSE2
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

#undef SORVINDA_BLOCK

// Whether a value holds anything that would split it: a blank, a comma or a quote.
inline bool HasSplittingByte(std::string_view s) {
    return FindPlainStop(s.data(), s.data() + s.size()) != s.data() + s.size();
}

namespace detail {
// The CR and LF bits of `blocks` blocks of 64 bytes.
void LineBreakMasks(const char* text, size_t blocks, uint64_t* cr, uint64_t* lf);
}  // namespace detail

// Calls found(offset, pair) for every line break of the text, in order: a CR, an LF, or a CR LF
// pair, which is reported once, at its CR, with `pair` set. Works on 64-byte blocks and visits
// only the bits that are set, so a line costs a few instructions beyond the scan (the national
// list's lines 386 → 200 µs). When found returns a bool, false stops the walk; the result tells
// whether it went to the end.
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

// The other way: every line followed by CR LF, as Japan Post writes its lists.
inline std::string JoinLines(const std::vector<std::string_view>& lines) {
    std::size_t size = 0;
    for (const std::string_view line : lines) size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string_view line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace bytescan
