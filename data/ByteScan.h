#pragma once

#include <cstddef>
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

}  // namespace bytescan
