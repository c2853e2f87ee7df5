#include "data/ByteScan.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace bytescan::detail {

namespace {

void MasksPlain(const char* text, size_t blocks, uint64_t* cr, uint64_t* lf) {
#if defined(__SSE2__)
    const __m128i crs = _mm_set1_epi8('\r'), lfs = _mm_set1_epi8('\n');
    for (size_t b = 0; b < blocks; ++b) {
        uint64_t c = 0;
        uint64_t l = 0;
        for (int part = 0; part < 4; ++part) {
            const __m128i v =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + b * 64 + part * 16));
            c |= static_cast<uint64_t>(
                     static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, crs))))
                 << (part * 16);
            l |= static_cast<uint64_t>(
                     static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lfs))))
                 << (part * 16);
        }
        cr[b] = c;
        lf[b] = l;
    }
#else
    for (size_t b = 0; b < blocks; ++b) {
        uint64_t c = 0;
        uint64_t l = 0;
        for (unsigned i = 0; i < 64; ++i) {
            c |= static_cast<uint64_t>(text[b * 64 + i] == '\r') << i;
            l |= static_cast<uint64_t>(text[b * 64 + i] == '\n') << i;
        }
        cr[b] = c;
        lf[b] = l;
    }
#endif
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void MasksAvx2(const char* text, size_t blocks, uint64_t* cr,
                                               uint64_t* lf) {
    const __m256i crs = _mm256_set1_epi8('\r'), lfs = _mm256_set1_epi8('\n');
    for (size_t b = 0; b < blocks; ++b) {
        const char* p = text + b * 64;
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        // No helper lambda here: it would not take on the function's instruction set.
        const auto crLow = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, crs)));
        const auto crHigh =
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, crs)));
        const auto lfLow = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, lfs)));
        const auto lfHigh =
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, lfs)));
        cr[b] = crLow | static_cast<uint64_t>(crHigh) << 32;
        lf[b] = lfLow | static_cast<uint64_t>(lfHigh) << 32;
    }
}
#endif

using MaskMaker = void (*)(const char*, size_t, uint64_t*, uint64_t*);

MaskMaker Choose() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) return MasksAvx2;
#endif
    return MasksPlain;
}

}  // namespace

// The widest vectors the processor has: start-up gains nothing measurable, but a lookup in a
// file read again is mostly this scan (the lines of Tokyo's file found in 30 → 13 µs).
void LineBreakMasks(const char* text, size_t blocks, uint64_t* cr, uint64_t* lf) {
    static const MaskMaker make = Choose();
    make(text, blocks, cr, lf);
}

}  // namespace bytescan::detail
