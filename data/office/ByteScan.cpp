/*
 * Turns text into bit masks of its CRs and LFs, one 64-bit word per 64-byte block, which
 * ForEachLineBreak walks bit by bit.
 */
#include "data/office/ByteScan.h"

namespace bytescan::detail {

void LineBreakMasks(const char* text, size_t blocks, uint64_t* cr, uint64_t* lf) {
#if SORVINDA_SSE2
    const __m128i crs = _mm_set1_epi8('\r'), lfs = _mm_set1_epi8('\n');
    for (size_t b = 0; b < blocks; ++b) {
        uint64_t c = 0;
        uint64_t l = 0;
        for (int part = 0; part < 4; ++part) {
            const __m128i v =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + b * 64 + part * 16));
            // Byte i of the block becomes bit i: a CR at byte 20 is bit 4 of part 1, shifted by
            // 16. Widened first, since part 3 shifts by 48.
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
            // Same bit order as above, so callers need not know which branch ran.
            c |= static_cast<uint64_t>(text[b * 64 + i] == '\r') << i;
            l |= static_cast<uint64_t>(text[b * 64 + i] == '\n') << i;
        }
        cr[b] = c;
        lf[b] = l;
    }
#endif
}

}  // namespace bytescan::detail
