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

// Whether a line starting at `p`, with LineStart::kBytes bytes after it, passes `start`.
bool PassesPortable(const char* p, const LineStart& start) {
#if defined(__SSE2__)
    uint32_t passing = 0;
    for (size_t half = 0; half < 2; ++half) {
        const auto load = [half](const void* q) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q) + half);
        };
        const __m128i bad =
            _mm_subs_epu8(_mm_xor_si128(_mm_sub_epi8(load(p), load(start.low)), load(start.equal)),
                          load(start.span));
        passing |= static_cast<uint32_t>(static_cast<uint16_t>(
                       _mm_movemask_epi8(_mm_cmpeq_epi8(bad, _mm_setzero_si128()))))
                   << (half * 16);
    }
#else
    uint32_t passing = 0;
    for (size_t i = 0; i < LineStart::kBytes; ++i) {
        const auto byte = static_cast<unsigned char>(p[i]);
        const auto shifted = static_cast<unsigned char>((byte - start.low[i]) ^ start.equal[i]);
        passing |= static_cast<uint32_t>(shifted <= start.span[i]) << i;
    }
#endif
    return start.need != 0 && (passing & start.need) == start.need;
}

size_t FirstLineNotStartingPortable(std::string_view text, size_t from, const LineStart& start) {
    size_t found = text.size();
    const char* end = text.data() + text.size();
    ForEachLine(text.substr(from), [&](std::string_view line) {
        if (end - line.data() >= static_cast<ptrdiff_t>(LineStart::kBytes) &&
            PassesPortable(line.data(), start)) {
            return true;
        }
        found = static_cast<size_t>(line.data() - text.data());
        return false;
    });
    return found;
}

// The starts of lines in a block of 64 bytes, from its CR and LF bits: the byte after an LF,
// or after a CR that no LF follows. Bit 0 of `nextLf` tells whether an LF opens the next
// block; `carry` brings a start at the first byte of the next block.
[[gnu::always_inline]] inline uint64_t LineStarts(uint64_t cr, uint64_t lf, uint64_t nextLf,
                                                  uint64_t& carry) {
    const uint64_t ends = lf | (cr & ~((lf >> 1) | nextLf << 63));
    const uint64_t starts = (ends << 1) | carry;
    carry = ends >> 63;
    return starts;
}

// The lines from `offset` on, where the block walk stopped: the line that starts there when
// `startsThere`, otherwise the one after the break found first.
size_t FirstLineNotStartingFrom(std::string_view text, size_t offset, bool startsThere,
                                const LineStart& start) {
    if (!startsThere) {
        const char* end = text.data() + text.size();
        const char* brk = FindLineBreak(text.data() + offset, end);
        if (brk == end) return text.size();
        offset = static_cast<size_t>(brk - text.data()) +
                 (*brk == '\r' && brk + 1 < end && brk[1] == '\n' ? 2 : 1);
    }
    return offset >= text.size() ? text.size() : FirstLineNotStartingPortable(text, offset, start);
}

// A block is walked while the next one is whole: its masks tell whether an LF follows, and
// every line of the block has LineStart::kBytes bytes after it.
constexpr size_t kWalkedTail = 128;
static_assert(kWalkedTail >= 64 + LineStart::kBytes);
// Without the next block's masks, only the bytes of the block's lines are needed.
constexpr size_t kWalkedTailAvx512 = 64 + LineStart::kBytes;

#if defined(__x86_64__)
// Helpers as functions of their own: a lambda would not take on the instruction set.
// A line's bytes less `low + equal` of the start: 0 where it wants one value, at most `span`
// for a byte of a range, taken from the range's first value (Tokyo's cities 10.4 → 9.8 µs).
__attribute__((target("avx2,avx512f,avx512bw,avx512vl"), always_inline)) inline bool FailsAvx512(
    const char* p, __m256i first, __m256i span, __mmask32 need) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return _mm256_mask_cmpgt_epu8_mask(need, _mm256_sub_epi8(v, first), span) != 0;
}

// The starts of lines in the block at `p`: a line starts after an LF, or after a CR that no LF
// follows. Told for each byte from the one before it, held in `before`, so that no block waits
// on the one before (Tokyo's cities 12.5 → 11.5 µs).
__attribute__((target("avx2,avx512f,avx512bw,avx512vl"), always_inline)) inline uint64_t
StartsAvx512(__m512i before, const char* p) {
    const __m512i lfs = _mm512_set1_epi8('\n');
    const __mmask64 crs = _mm512_cmpeq_epi8_mask(before, _mm512_set1_epi8('\r'));
    return _mm512_cmpeq_epi8_mask(before, lfs) |
           _mm512_mask_cmpneq_epi8_mask(crs, _mm512_loadu_si512(p), lfs);
}

__attribute__((target("avx2"), always_inline)) inline bool FailsAvx2(const char* p, __m256i low,
                                                                     __m256i equal, __m256i span,
                                                                     uint32_t need) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i bad = _mm256_subs_epu8(_mm256_xor_si256(_mm256_sub_epi8(v, low), equal), span);
    const auto passing =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bad, _mm256_setzero_si256())));
    return (passing & need) != need;
}

__attribute__((target("avx2"), always_inline)) inline uint64_t BitsAvx2(__m256i v, __m256i c) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, c)));
}

__attribute__((target("avx2"), always_inline)) inline void MasksAvx2Of(const char* p, __m256i crs,
                                                                       __m256i lfs, uint64_t& cr,
                                                                       uint64_t& lf) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    cr = BitsAvx2(first, crs) | BitsAvx2(second, crs) << 32;
    lf = BitsAvx2(first, lfs) | BitsAvx2(second, lfs) << 32;
}

// The masks of a block and the bytes of a line in one vector each (ListCities on a changed
// file 44.6 → 37.3 µs; the walk for Tokyo's cities alone 40 → 18 µs, with AVX2 22 µs).
__attribute__((target("avx2,avx512f,avx512bw,avx512vl,bmi"))) size_t FirstLineNotStartingAvx512(
    std::string_view text, size_t from, const LineStart& start) {
    const char* t = text.data();
    const size_t size = text.size();
    const __m256i first =
        _mm256_add_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(start.low)),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(start.equal)));
    const __m256i span = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(start.span));
    const __mmask32 need = start.need;
    if (from + kWalkedTailAvx512 > size) return FirstLineNotStartingPortable(text, from, start);
    if (need == 0 || FailsAvx512(t + from, first, span, need)) return from;
    size_t offset = from & ~size_t{63};
    uint64_t after = (from & 63) == 63 ? 0 : ~uint64_t{0} << ((from & 63) + 1);
    // The first block of the text has no byte before it: that byte is masked out of the load,
    // and so is the start it would tell, `from` itself.
    const __m512i before =
        offset == 0
            ? _mm512_maskz_loadu_epi8(
                  ~uint64_t{1}, reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(t) - 1))
            : _mm512_loadu_si512(t + offset - 1);
    uint64_t starts = StartsAvx512(before, t + offset) & after;
    for (;;) {
        while (starts != 0) {
            const size_t at = offset + static_cast<size_t>(__builtin_ctzll(starts));
            starts &= starts - 1;
            if (FailsAvx512(t + at, first, span, need)) return at;
        }
        offset += 64;
        if (offset + kWalkedTailAvx512 > size) break;
        starts = StartsAvx512(_mm512_loadu_si512(t + offset - 1), t + offset);
    }
    const bool startsThere = t[offset - 1] == '\n' || (t[offset - 1] == '\r' && t[offset] != '\n');
    return FirstLineNotStartingFrom(text, offset, startsThere, start);
}

__attribute__((target("avx2,bmi"))) size_t FirstLineNotStartingAvx2(std::string_view text,
                                                                    size_t from,
                                                                    const LineStart& start) {
    const char* t = text.data();
    const size_t size = text.size();
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(start.low));
    const __m256i equal = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(start.equal));
    const __m256i span = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(start.span));
    const __m256i crs = _mm256_set1_epi8('\r'), lfs = _mm256_set1_epi8('\n');
    const uint32_t need = start.need;
    if (from + kWalkedTail > size) return FirstLineNotStartingPortable(text, from, start);
    if (need == 0 || FailsAvx2(t + from, low, equal, span, need)) return from;
    size_t offset = from & ~size_t{63};
    uint64_t after = (from & 63) == 63 ? 0 : ~uint64_t{0} << ((from & 63) + 1);
    uint64_t carry = 0;
    uint64_t cr = 0;
    uint64_t lf = 0;
    MasksAvx2Of(t + offset, crs, lfs, cr, lf);
    for (; offset + kWalkedTail <= size; offset += 64, after = ~uint64_t{0}) {
        uint64_t nextCr = 0;
        uint64_t nextLf = 0;
        MasksAvx2Of(t + offset + 64, crs, lfs, nextCr, nextLf);
        uint64_t starts = LineStarts(cr, lf, nextLf, carry) & after;
        cr = nextCr;
        lf = nextLf;
        while (starts != 0) {
            const size_t at = offset + static_cast<size_t>(__builtin_ctzll(starts));
            starts &= starts - 1;
            if (FailsAvx2(t + at, low, equal, span, need)) return at;
        }
    }
    return FirstLineNotStartingFrom(text, offset, carry != 0, start);
}
#endif

using LineStartFinder = size_t (*)(std::string_view, size_t, const LineStart&);

LineStartFinder ChooseFinder() {
#if defined(__x86_64__)
    if (Offers(Vectors::avx512)) return FirstLineNotStartingAvx512;
    if (Offers(Vectors::avx2)) return FirstLineNotStartingAvx2;
#endif
    return FirstLineNotStartingPortable;
}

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

namespace bytescan::detail {

bool Offers(Vectors vectors) {
#if defined(__x86_64__)
    switch (vectors) {
        case Vectors::portable:
            return true;
        case Vectors::avx2:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
        case Vectors::avx512:
            return Offers(Vectors::avx2) && __builtin_cpu_supports("avx512f") &&
                   __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    }
    return false;
#else
    return vectors == Vectors::portable;
#endif
}

size_t FirstLineNotStarting(Vectors vectors, std::string_view text, size_t from,
                            const LineStart& start) {
#if defined(__x86_64__)
    if (vectors == Vectors::avx512) return FirstLineNotStartingAvx512(text, from, start);
    if (vectors == Vectors::avx2) return FirstLineNotStartingAvx2(text, from, start);
#endif
    (void)vectors;
    return FirstLineNotStartingPortable(text, from, start);
}

}  // namespace bytescan::detail

namespace bytescan {

size_t FirstLineNotStarting(std::string_view text, size_t from, const LineStart& start) {
    static const detail::LineStartFinder find = detail::ChooseFinder();
    return find(text, from, start);
}

}  // namespace bytescan
