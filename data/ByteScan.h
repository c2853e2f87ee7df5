#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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

// The end of a quoted field: a quote, or the NUL that ends the text.
inline const char* FindQuoteOrNul(const char* p, const char* end) {
    return FindFirst(p, end, SORVINDA_BLOCK(_mm_or_si128(Eq(v, '"'), Eq(v, '\0'))),
                     [](unsigned char c) { return c == '"' || c == 0; });
}

// Whether a value holds anything that would split it: a blank, a comma or a quote.
inline bool HasSplittingByte(std::string_view s) {
    const char* end = s.data() + s.size();
    return FindFirst(
               s.data(), end,
               SORVINDA_BLOCK(_mm_or_si128(_mm_or_si128(AtMostSpace(v), Eq(v, ',')), Eq(v, '"'))),
               [](unsigned char c) { return c <= 0x20 || c == ',' || c == '"'; }) != end;
}

#undef SORVINDA_BLOCK

// Calls found(offset) for every CR and LF of the text, in order. Works on 64-byte blocks and
// visits only the bits that are set, so a line costs a few instructions beyond the scan.
template <typename Found>
inline void ForEachLineBreak(const char* text, size_t size, Found found) {
    size_t block = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    const auto mask16 = [&](const char* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return static_cast<uint64_t>(static_cast<uint16_t>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)))));
    };
    for (; block + 64 <= size; block += 64) {
        const char* p = text + block;
        uint64_t mask =
            mask16(p) | mask16(p + 16) << 16 | mask16(p + 32) << 32 | mask16(p + 48) << 48;
        while (mask != 0) {
            found(block + static_cast<size_t>(__builtin_ctzll(mask)));
            mask &= mask - 1;
        }
    }
#endif
    for (size_t i = block; i < size; ++i) {
        if (text[i] == '\r' || text[i] == '\n') found(i);
    }
}

}  // namespace bytescan
