// The AVX2 build of the kernels (with the bit instructions of BMI1 and BMI2). Only this
// file is compiled for AVX2, and only what it defines itself (all of internal linkage)
// is; callers reach it through the pointers that KovaAvx2Kernels hands out once the
// processor has been asked.
#include "codec/kova_kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KOVA_KERNELS_AVX2 1
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2")
#endif

#include <immintrin.h>

#include "codec/kova_kernels_body.h"

namespace {

#define KOVA_AVX2_INLINE inline __attribute__((always_inline))

std::uint64_t LevelMaskAvx2(const std::int32_t* f, const std::int32_t* pos,
                            const std::int32_t* neg) {
    std::uint64_t mask = 0;
    for (int k = 0; k < 64; k += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f + k));
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pos + k));
        const __m256i n = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(neg + k));
        // Zero where neg < f < pos.
        const __m256i zero = _mm256_and_si256(_mm256_cmpgt_epi32(p, v), _mm256_cmpgt_epi32(v, n));
        const unsigned bits = ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(zero)));
        mask |= static_cast<std::uint64_t>(bits & 0xFFu) << k;
    }
    return kova_kernels::InScanOrder(mask);
}

// Scan order from 64 bytes in natural order (natural[0] positions 0 to 31, natural[1]
// 32 to 63): byte shuffles work within 16-byte lanes, so each 16-byte piece of the
// natural order is set in both lanes and shuffled into the scan positions it holds.
struct ScanShuffles {
    alignas(32) std::int8_t take[2][4][32] = {}; // [scan half][natural piece][byte]
    constexpr ScanShuffles() {
        for (int half = 0; half < 2; ++half)
            for (int piece = 0; piece < 4; ++piece)
                for (int byte = 0; byte < 32; ++byte) {
                    const int n = kKovaZigzag[32 * half + byte];
                    take[half][piece][byte] =
                        n / 16 == piece ? static_cast<std::int8_t>(n % 16) : std::int8_t{-1};
                }
    }
};
constexpr ScanShuffles kScanShuffles;

// Bit k set where the byte of scan position k is not 0; the bytes in scan order go to
// bytes (positions 0 to 31 and 32 to 63), or with kStore to scan.
template <bool kStore = true>
KOVA_AVX2_INLINE std::uint64_t NonZeroInScanOrder(const __m256i* natural, std::int8_t* scan,
                                                  __m256i* inOrder = nullptr) {
    const __m256i piece[4] = {
        _mm256_permute4x64_epi64(natural[0], 0x44), _mm256_permute4x64_epi64(natural[0], 0xEE),
        _mm256_permute4x64_epi64(natural[1], 0x44), _mm256_permute4x64_epi64(natural[1], 0xEE)};
    std::uint64_t mask = 0;
    for (int half = 0; half < 2; ++half) {
        __m256i bytes = _mm256_setzero_si256();
        for (int p = 0; p < 4; ++p)
            bytes = _mm256_or_si256(
                bytes,
                _mm256_shuffle_epi8(piece[p], _mm256_load_si256(reinterpret_cast<const __m256i*>(
                                                  kScanShuffles.take[half][p]))));
        if constexpr (kStore)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(scan + 32 * half), bytes);
        else
            inOrder[half] = bytes;
        const auto zeros = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_setzero_si256())));
        mask |= static_cast<std::uint64_t>(~zeros) << (32 * half);
    }
    return mask;
}

// The levels in single precision, every group of eight without a branch: a block's
// levels are most often spread over a few groups, and which varies, so that skipping
// the empty ones costs more in mispredicted branches than it saves. The quotient of the
// signed numerator, truncated toward zero, is the level with its sign: the division
// rounds a negative quotient as it does its magnitude. The levels are left unclamped,
// for the coder to clamp the few escapes that take them. False where a value is past
// q.floatMagnitude; levels may then have been written.
// natural gets the levels narrowed to bytes (saturating keeps them non-zero), natural
// positions 0 to 31 and 32 to 63 in the order NonZeroInScanOrder takes them, levels the
// first eight levels (the DC's first) or with kAllLevels all.
template <bool kAllLevels>
KOVA_AVX2_INLINE bool LevelsInBytes(const std::int32_t* f, const KovaQuantLanes& q,
                                    std::int32_t* levels, __m256i* natural) {
    __m256i highest = _mm256_set1_epi32(INT32_MIN), lowest = _mm256_set1_epi32(INT32_MAX);
    __m256i level[8];
    for (int g = 0; g < 8; ++g) {
        const int k = 8 * g;
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f + k));
        highest = _mm256_max_epi32(highest, v);
        lowest = _mm256_min_epi32(lowest, v);
        // The term by the sign of f, whose float has the same sign bit.
        const __m256 x = _mm256_cvtepi32_ps(v);
        const __m256 term =
            _mm256_blendv_ps(_mm256_loadu_ps(q.upTerm + k), _mm256_loadu_ps(q.downTerm + k), x);
        level[g] = _mm256_cvttps_epi32(
            _mm256_div_ps(_mm256_add_ps(x, term), _mm256_loadu_ps(q.divisor + k)));
        if (kAllLevels || g == 0)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(levels + k), level[g]);
    }
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (int h = 0; h < 2; ++h)
        natural[h] = _mm256_permutevar8x32_epi32(
            _mm256_packs_epi16(_mm256_packs_epi32(level[4 * h], level[4 * h + 1]),
                               _mm256_packs_epi32(level[4 * h + 2], level[4 * h + 3])),
            order);
    const __m256i limit = _mm256_set1_epi32(q.floatMagnitude);
    const __m256i past = _mm256_or_si256(
        _mm256_cmpgt_epi32(highest, limit),
        _mm256_cmpgt_epi32(_mm256_sub_epi32(_mm256_setzero_si256(), limit), lowest));
    return _mm256_testz_si256(past, past);
}

KOVA_AVX2_INLINE bool AcLevelsFloat(const std::int32_t* f, const KovaQuantLanes& q,
                                    std::int32_t* levels, std::uint64_t* nonzero,
                                    std::int8_t* scan) {
    __m256i natural[2];
    const bool exact = LevelsInBytes<true>(f, q, levels, natural);
    *nonzero = NonZeroInScanOrder(natural, scan);
    return exact;
}

// The values of the group of eight from position k times their factors: 2 for the DC
// at position 0, 16 for the rest.
KOVA_AVX2_INLINE __m256i TimesFactor(__m256i v, int k) {
    if (k == 0)
        return _mm256_sllv_epi32(v, _mm256_setr_epi32(1, 4, 4, 4, 4, 4, 4, 4));
    return _mm256_slli_epi32(v, 4);
}

// The levels in 32-bit integers, by the reciprocals, for what the single precision
// does not hold exactly.
__attribute__((noinline)) bool AcLevelsInteger(const std::int32_t* f, const KovaQuantLanes& q,
                                               std::int32_t* levels, std::uint64_t* nonzero,
                                               std::int8_t* scan) {
    const std::uint32_t* mul = q.mul;
    const std::uint32_t* mulShift = q.mulShift;
    const std::int32_t* pos = q.pos;
    const std::int32_t* neg = q.neg;
    const std::int32_t round = q.round;
    const unsigned shift = q.shift;
    // The thresholds pos and neg tell the non-zero levels exactly only for a rounding
    // that leaves a zero coefficient zero.
    if (round < 0 || round >= (1 << 30) || shift > 31 || round >= (std::int64_t{1} << shift))
        return false;
    // |f| must stay below 2^26, so that 16 |f| stays below 2^30. abs of INT32_MIN stays
    // negative, so the comparison is unsigned, by flipping the sign bits.
    const __m256i flip = _mm256_set1_epi32(INT32_MIN);
    const __m256i limit = _mm256_xor_si256(_mm256_set1_epi32((1 << 26) - 1), flip);
    const __m256i low = _mm256_set1_epi64x(0xFFFFFFFFll);
    const __m256i rounding = _mm256_set1_epi32(round);
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
    const __m256i lo = _mm256_set1_epi32(-512), hi = _mm256_set1_epi32(511);
    // First which groups of eight quantise to anything at all, without a branch: zero
    // where neg < f < pos. Most do not, and which do varies from block to block.
    std::uint64_t mask = 0;
    unsigned groups = 0;
    for (int k = 0; k < 64; k += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f + k));
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pos + k));
        const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(neg + k));
        const __m256i zero = _mm256_and_si256(_mm256_cmpgt_epi32(p, v), _mm256_cmpgt_epi32(v, q));
        const unsigned bits =
            ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(zero))) & 0xFFu;
        mask |= static_cast<std::uint64_t>(bits) << k;
        groups |= static_cast<unsigned>(bits != 0) << (k / 8);
    }
    // Then the levels of those groups only, and always the first, which holds the DC.
    groups |= 1;
    __m256i tooLarge = _mm256_setzero_si256();
    for (; groups; groups &= groups - 1) {
        const int k = 8 * __builtin_ctz(groups);
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f + k));
        const __m256i a = _mm256_abs_epi32(v);
        tooLarge = _mm256_or_si256(tooLarge, _mm256_cmpgt_epi32(_mm256_xor_si256(a, flip), limit));
        const __m256i n = TimesFactor(a, k); // below 2^30 when in range
        const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mul + k));
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mulShift + k));
        // floor(n / q) = (n x mul) >> mulShift, in the even and in the odd lanes.
        const __m256i even = _mm256_srlv_epi64(_mm256_mul_epu32(n, m), _mm256_and_si256(s, low));
        const __m256i odd =
            _mm256_srlv_epi64(_mm256_mul_epu32(_mm256_srli_epi64(n, 32), _mm256_srli_epi64(m, 32)),
                              _mm256_srli_epi64(s, 32));
        const __m256i t = _mm256_or_si256(_mm256_and_si256(even, low), _mm256_slli_epi64(odd, 32));
        // The quotient truncates toward zero, so it takes the sign of f.
        __m256i level =
            _mm256_sra_epi32(_mm256_add_epi32(_mm256_sign_epi32(t, v), rounding), count);
        level = _mm256_min_epi32(_mm256_max_epi32(level, lo), hi);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(levels + k), level);
    }
    if (_mm256_movemask_epi8(tooLarge))
        return false;
    *nonzero = kova_kernels::InScanOrder(mask);
    kova_kernels::LevelsInScanOrder(levels, *nonzero, scan);
    return true;
}

bool AcLevelsAvx2(const std::int32_t* f, const KovaQuantLanes& q, std::int32_t* levels,
                  std::uint64_t* nonzero, std::int8_t* scan) {
    if (q.floatMagnitude >= 0 && AcLevelsFloat(f, q, levels, nonzero, scan))
        return true;
    return AcLevelsInteger(f, q, levels, nonzero, scan);
}

// For every 8-bit mask, the byte shuffle that moves the 16-bit values at its set bits to
// the front, in order.
struct CompactShuffles {
    alignas(16) std::int8_t take[256][16] = {};
    constexpr CompactShuffles() {
        for (int m = 0; m < 256; ++m) {
            int n = 0;
            for (int i = 0; i < 8; ++i)
                if (m >> i & 1) {
                    take[m][2 * n] = static_cast<std::int8_t>(2 * i);
                    take[m][2 * n + 1] = static_cast<std::int8_t>(2 * i + 1);
                    ++n;
                }
            for (; n < 8; ++n)
                take[m][2 * n] = take[m][2 * n + 1] = -1;
        }
    }
};
constexpr CompactShuffles kCompactShuffles;

// The levels past a byte that the listed codes of a macroblock hold narrowed, each block's
// levels worked out again in full.
__attribute__((noinline)) void ExactLevels(const std::int32_t* blocks, const KovaQuantLanes& chroma,
                                           const KovaQuantLanes& luma, const std::int16_t* list,
                                           KovaMacroblockTokens& out) {
    for (int b = 0; b < 6; ++b) {
        alignas(32) std::int32_t levels[64];
        alignas(32) std::int8_t scan[64];
        std::uint64_t nonzero = 0;
        const KovaQuantLanes& q = b < 2 ? chroma : luma;
        if (!(q.floatMagnitude >= 0 && AcLevelsFloat(blocks + 64 * b, q, levels, &nonzero, scan)))
            AcLevelsInteger(blocks + 64 * b, q, levels, &nonzero, scan);
        for (unsigned i = out.slot[b] + 1u; i < out.slot[b + 1]; ++i) {
            const int level = list[i] >> 8;
            if (level == 127 || level == -128)
                out.exact[out.exactCount++] = static_cast<std::int16_t>(
                    kova_kernels::Clamp(levels[kKovaZigzag[list[i] & 63]], -512, 511));
        }
    }
}

// The levels of a macroblock's blocks one after another, and their codes listed in two
// passes: first each level that is not 0 as (level << 8) | position, compacted eight
// positions at a time over the groups of eight that hold one, then the runs from the
// positions before. Each pass is one loop for the whole macroblock: the ends of loops
// that depend on the levels are mispredicted, once a macroblock rather than once a block.
bool MacroblockTokensAvx2(const std::int32_t* blocks, const KovaQuantLanes& chroma,
                          const KovaQuantLanes& luma, KovaMacroblockTokens& out) {
    constexpr int kBlocks = 6, kRunBits = 6;
    constexpr std::uint64_t kCoded = ((std::uint64_t{1} << 62) - 1) & ~1ull; // positions 1 to 61
    alignas(32) std::int32_t levels[64]; // the first eight, but where the blocks need all
    alignas(32) std::int8_t scan[64];
    // Every position of every block as (level << 8) | position, the DC's as 0: its slot.
    alignas(32) std::int16_t positioned[kBlocks * 64];
    // The positions listed: the slot of each block and its levels that are not 0.
    alignas(32) std::uint64_t listedAt[kBlocks];
    // Positions 0 to 7, 16 to 23, 8 to 15 and 24 to 31, as the groups of eight come out of
    // unpacking bytes within 128-bit lanes once their quarters are in that order.
    const __m256i positions0 =
        _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12,
                         13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
    const __m256i positions1 = _mm256_add_epi8(positions0, _mm256_set1_epi8(32));
    const __m256i notDc =
        _mm256_setr_epi8(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    // All six blocks' levels first, their divisions one after another, then each block's
    // scan order and positions: a block's levels would otherwise wait for its divisions.
    __m256i natural[kBlocks][2];
    unsigned inexact = 0; // bit b: block b is past the single precision
    for (int b = 0; b < kBlocks; ++b) {
        const KovaQuantLanes& q = b < 2 ? chroma : luma;
        const bool exact =
            q.floatMagnitude >= 0 && LevelsInBytes<false>(blocks + 64 * b, q, levels, natural[b]);
        inexact |= static_cast<unsigned>(!exact) << b;
        out.dc[b] = kova_kernels::Clamp(levels[0], -512, 511);
    }
    std::size_t listedCount = 0;
    for (int b = 0; b < kBlocks; ++b) {
        std::uint64_t nonzero;
        __m256i inScanOrder[2];
        if (inexact >> b & 1) [[unlikely]] {
            const KovaQuantLanes& q = b < 2 ? chroma : luma;
            if (!AcLevelsInteger(blocks + 64 * b, q, levels, &nonzero, scan))
                return false;
            out.dc[b] = kova_kernels::Clamp(levels[0], -512, 511);
            for (int h = 0; h < 2; ++h)
                inScanOrder[h] = _mm256_load_si256(reinterpret_cast<const __m256i*>(scan + 32 * h));
        } else {
            nonzero = NonZeroInScanOrder<false>(natural[b], nullptr, inScanOrder);
        }
        const std::uint64_t listed = (nonzero & kCoded) | 1;
        listedAt[b] = listed;
        out.slot[b] = static_cast<std::uint16_t>(listedCount);
        listedCount += static_cast<std::size_t>(__builtin_popcountll(listed));
        // Scan bytes where no level is may be anything: the masks leave them out.
        const __m256i s0 = _mm256_permute4x64_epi64(_mm256_and_si256(inScanOrder[0], notDc), 0xD8);
        const __m256i s1 = _mm256_permute4x64_epi64(inScanOrder[1], 0xD8);
        __m256i* to = reinterpret_cast<__m256i*>(positioned + 64 * b);
        _mm256_store_si256(to, _mm256_unpacklo_epi8(positions0, s0));     // 0 to 15
        _mm256_store_si256(to + 1, _mm256_unpackhi_epi8(positions0, s0)); // 16 to 31
        _mm256_store_si256(to + 2, _mm256_unpacklo_epi8(positions1, s1));
        _mm256_store_si256(to + 3, _mm256_unpackhi_epi8(positions1, s1));
    }
    // Bit 8 b + g: group g of block b lists a position (group 0 always, for its slot).
    const __m256i zero = _mm256_setzero_si256();
    const auto empty = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(listedAt)), zero)));
    const auto emptyLast = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(
        _mm_load_si128(reinterpret_cast<const __m128i*>(listedAt + 4)), _mm_setzero_si128())));
    std::uint64_t groups = ~(std::uint64_t{empty} | std::uint64_t{emptyLast} << 32) &
                           ((std::uint64_t{1} << (8 * kBlocks)) - 1);
    alignas(32) std::int16_t raw[KovaMacroblockTokens::kCapacity + 1];
    std::int16_t* const list = raw + 1; // raw[0] stands before the first slot
    raw[0] = 0;
    const auto* listedBytes = reinterpret_cast<const std::uint8_t*>(listedAt);
    std::size_t n = 0;
    for (; groups; groups = _blsr_u64(groups)) {
        const std::size_t g = _tzcnt_u64(groups);
        const std::size_t m = listedBytes[g];
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(list + n),
            _mm_shuffle_epi8(
                _mm_load_si128(reinterpret_cast<const __m128i*>(positioned + 8 * g)),
                _mm_load_si128(reinterpret_cast<const __m128i*>(kCompactShuffles.take[m]))));
        n += static_cast<std::size_t>(_mm_popcnt_u64(m));
    }
    out.slot[kBlocks] = static_cast<std::uint16_t>(n);
    list[n++] = 0;
    out.acCodes = static_cast<std::uint16_t>(n - KovaMacroblockTokens::kSlots);
    // Zeros past the last, which the second pass reads as whole vectors.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(list + n), _mm256_setzero_si256());
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(list + n + 16), _mm256_setzero_si256());
    // token = (level << 6) + position - position before - 1; levels of 127 and -128 marked.
    const __m256i positionBits = _mm256_set1_epi16(63);
    const __m256i levelBits = _mm256_set1_epi16(static_cast<short>(-64));
    const __m256i one = _mm256_set1_epi16(1);
    __m256i marked = _mm256_setzero_si256();
    auto runs = [&](std::size_t i) {
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(list + i));
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(list + i - 1));
        const __m256i level = _mm256_and_si256(_mm256_srai_epi16(r, 8 - kRunBits), levelBits);
        const __m256i run =
            _mm256_sub_epi16(_mm256_and_si256(r, positionBits),
                             _mm256_add_epi16(_mm256_and_si256(before, positionBits), one));
        _mm256_store_si256(reinterpret_cast<__m256i*>(out.token + i), _mm256_add_epi16(level, run));
        marked =
            _mm256_or_si256(marked, _mm256_cmpgt_epi16(_mm256_abs_epi16(_mm256_srai_epi16(r, 8)),
                                                       _mm256_set1_epi16(126)));
    };
    for (std::size_t i = 0; i < n; i += 32) { // two vectors a step
        runs(i);
        runs(i + 16);
    }
    for (int b = 0; b <= kBlocks; ++b)
        out.token[out.slot[b]] = 0;
    if (n % 2)
        out.token[n++] = 0;
    out.count = static_cast<std::uint16_t>(n);
    out.exactCount = 0;
    if (!_mm256_testz_si256(marked, marked)) // rare: levels past a byte
        ExactLevels(blocks, chroma, luma, list, out);
    return true;
}

// Colour conversion back with the per-pixel sums in 16 bits: the chroma terms are
// computed in 32 bits as in the plain build, each then serves two pixels of two lines,
// and a saturating pack to signed bytes is the clamp to -128 to 127 (the 128 then flips
// the sign bit). Exact for every value an inverse transform gives (-256 to 255).
struct RgbInterleave {
    // Byte masks that place the 16 R, G and B bytes of a line into its three 16-byte
    // pieces of packed RGB24.
    alignas(16) std::int8_t mask[3][3][16]; // [piece][component][byte]
    constexpr RgbInterleave() : mask{} {
        for (int piece = 0; piece < 3; ++piece)
            for (int component = 0; component < 3; ++component)
                for (int byte = 0; byte < 16; ++byte) {
                    const int at = 16 * piece + byte;
                    mask[piece][component][byte] =
                        at % 3 == component ? static_cast<std::int8_t>(at / 3) : -1;
                }
    }
};
constexpr RgbInterleave kRgbInterleave;

KOVA_AVX2_INLINE __m128i Mask(int piece, int component) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kRgbInterleave.mask[piece][component]));
}

// Eight 32-bit terms of one chroma line, each twice, as 16 16-bit values.
KOVA_AVX2_INLINE __m256i Widen(__m256i terms) {
    const __m128i packed =
        _mm_packs_epi32(_mm256_castsi256_si128(terms), _mm256_extracti128_si256(terms, 1));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi16(packed, packed)),
                                   _mm_unpackhi_epi16(packed, packed), 1);
}

void MacroblockToRgbAvx2(const std::int32_t* macroblock, std::uint8_t* out, std::size_t stride) {
    const std::int32_t* cr = macroblock;
    const std::int32_t* cb = macroblock + 64;
    const std::int32_t* luma = macroblock + 128;
    const __m256i half = _mm256_set1_epi32(32768);
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    for (int i = 0; i < 8; ++i) {
        const __m256i vr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cr + 8 * i));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cb + 8 * i));
        const __m256i tr = _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(vr, _mm256_set1_epi32(91881)), half), 16);
        const __m256i tg = _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_sub_epi32(_mm256_mullo_epi32(vb, _mm256_set1_epi32(-22525)),
                                              _mm256_mullo_epi32(vr, _mm256_set1_epi32(46812))),
                             half),
            16);
        const __m256i tb = _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(vb, _mm256_set1_epi32(116130)), half), 16);
        const __m256i wr = Widen(tr), wg = Widen(tg), wb = Widen(tb);
        for (int y = 2 * i; y < 2 * i + 2; ++y) {
            // Y0 and Y1 cover the top half, Y2 and Y3 the bottom half.
            const std::int32_t* yRow = luma + (y < 8 ? 0 : 128) + (y % 8) * 8;
            const __m256i lum = _mm256_permute4x64_epi64(
                _mm256_packs_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(yRow)),
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(yRow + 64))),
                0xD8);
            const __m256i r = _mm256_adds_epi16(lum, wr);
            const __m256i g = _mm256_adds_epi16(lum, wg);
            const __m256i b = _mm256_adds_epi16(lum, wb);
            // [R 0-15 | B 0-15] and [G 0-15 | G 0-15] as bytes with 128 added.
            const __m256i rb =
                _mm256_xor_si256(_mm256_permute4x64_epi64(_mm256_packs_epi16(r, b), 0xD8), flip);
            const __m256i gg =
                _mm256_xor_si256(_mm256_permute4x64_epi64(_mm256_packs_epi16(g, g), 0xD8), flip);
            const __m128i R = _mm256_castsi256_si128(rb), B = _mm256_extracti128_si256(rb, 1);
            const __m128i G = _mm256_castsi256_si128(gg);
            std::uint8_t* row = out + stride * static_cast<std::size_t>(y);
            for (int piece = 0; piece < 3; ++piece) {
                const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(R, Mask(piece, 0)),
                                                            _mm_shuffle_epi8(G, Mask(piece, 1))),
                                               _mm_shuffle_epi8(B, Mask(piece, 2)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 16 * piece), v);
            }
        }
    }
}

// The forward DCT in 16-bit lanes, two blocks at once (one in each 128-bit half). For
// input within -128 to 127 every value kept in 16 bits fits (the bounds below are the
// extremes over all such blocks, which each output, monotone in every input, takes at
// blocks of -128 and 127 only).
struct Wide {
    __m256i lo, hi; // lines 0 to 3 and 4 to 7 of each half
};

KOVA_AVX2_INLINE __m256i Pair(std::int32_t cx, std::int32_t cy) {
    return _mm256_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(cx) & 0xFFFFu) |
                                              (static_cast<std::uint32_t>(cy) << 16)));
}

// x cx + y cy, lane by lane, in 32 bits.
KOVA_AVX2_INLINE Wide Madd(__m256i x, __m256i y, __m256i pair) {
    return {_mm256_madd_epi16(_mm256_unpacklo_epi16(x, y), pair),
            _mm256_madd_epi16(_mm256_unpackhi_epi16(x, y), pair)};
}

KOVA_AVX2_INLINE Wide Add(Wide a, Wide b) {
    return {_mm256_add_epi32(a.lo, b.lo), _mm256_add_epi32(a.hi, b.hi)};
}
KOVA_AVX2_INLINE Wide Sub(Wide a, Wide b) {
    return {_mm256_sub_epi32(a.lo, b.lo), _mm256_sub_epi32(a.hi, b.hi)};
}
template <int Round, int Shift> KOVA_AVX2_INLINE Wide RoundShift(Wide a) {
    const __m256i r = _mm256_set1_epi32(Round);
    return {_mm256_srai_epi32(_mm256_add_epi32(a.lo, r), Shift),
            _mm256_srai_epi32(_mm256_add_epi32(a.hi, r), Shift)};
}
// Back to 16 bits, in the lanes' order; the values must fit.
KOVA_AVX2_INLINE __m256i Narrow(Wide a) {
    return _mm256_packs_epi32(a.lo, a.hi);
}
template <int Shift> KOVA_AVX2_INLINE Wide ShiftRight(Wide a) {
    return {_mm256_srai_epi32(a.lo, Shift), _mm256_srai_epi32(a.hi, Shift)};
}

// (v c + 2^16) >> 17 for 16-bit v and c, the product within 32 bits: with v c = 2^16 h +
// l (l below 2^16), it is (h + 1) >> 1, and h is the high half of the product.
KOVA_AVX2_INLINE __m256i TimesHalfRounded(__m256i v, std::int16_t c) {
    return _mm256_srai_epi16(
        _mm256_add_epi16(_mm256_mulhi_epi16(v, _mm256_set1_epi16(c)), _mm256_set1_epi16(1)), 1);
}

// The odd part's four sums, which both passes share.
struct OddSums {
    Wide e0, e1, e2, e3;
    KOVA_AVX2_INLINE explicit OddSums(const __m256i* d)
        : e0(Madd(d[0], d[3], Pair(18205, 27246))), e1(Madd(d[1], d[2], Pair(6392, 32138))),
          e2(Madd(d[1], d[2], Pair(32138, -6393))), e3(Madd(d[0], d[3], Pair(27246, -18205))) {}
};

// Pass 1 over the rows, all in 16-bit lanes but for the odd sums: m[k] in, o[u] out.
// kOffset: the input is 128 above the values transformed, which changes the sum of a
// line only (the other outputs take differences), so 1024 less is taken there. With s
// and d within +-256, the sums of four within +-1024:
//   (v 23170 + 2^12) >> 13 is mulhrs(4 v, 23170), exactly;
//   b = (x 92682) >> 12 with x = s1 - s2 is 16 x + ((16 x 27146) >> 16) (92682 = 2^16 +
//   27146), a = 16 ((s0 - s3) - x), and a + b and a - b lie within +-27860;
//   (v c + 2^15) >> 16 = (v 2c + 2^16) >> 17 for outputs 1 and 7, whose pre-shifted
//   sums lie within +-14789.
template <bool kOffset> KOVA_AVX2_INLINE void DctRowPass16(const __m256i* m, __m256i* o) {
    __m256i s[4], d[4];
    for (int i = 0; i < 4; ++i) {
        s[i] = _mm256_add_epi16(m[i], m[7 - i]);
        d[i] = _mm256_sub_epi16(m[i], m[7 - i]);
    }
    const __m256i s03 = _mm256_add_epi16(s[0], s[3]), s12 = _mm256_add_epi16(s[1], s[2]);
    __m256i sum = _mm256_add_epi16(s03, s12);
    if constexpr (kOffset)
        sum = _mm256_sub_epi16(sum, _mm256_set1_epi16(1024));
    const __m256i dc = _mm256_set1_epi16(23170);
    o[0] = _mm256_mulhrs_epi16(_mm256_slli_epi16(sum, 2), dc);
    o[4] = _mm256_mulhrs_epi16(_mm256_slli_epi16(_mm256_sub_epi16(s03, s12), 2), dc);
    const __m256i x = _mm256_sub_epi16(s[1], s[2]);
    const __m256i a = _mm256_slli_epi16(_mm256_sub_epi16(_mm256_sub_epi16(s[0], s[3]), x), 4);
    const __m256i x16 = _mm256_slli_epi16(x, 4);
    const __m256i b = _mm256_add_epi16(x16, _mm256_mulhi_epi16(x16, _mm256_set1_epi16(27146)));
    o[2] = TimesHalfRounded(_mm256_add_epi16(a, b), 30274);
    o[6] = TimesHalfRounded(_mm256_sub_epi16(a, b), 12540);
    const OddSums e(d);
    o[3] = Narrow(RoundShift<4096, 13>(Sub(e.e3, e.e1)));
    o[5] = Narrow(RoundShift<4096, 13>(Sub(e.e0, e.e2)));
    const Wide e31 = Add(e.e3, e.e1), e02 = Add(e.e0, e.e2);
    o[1] = TimesHalfRounded(Narrow(ShiftRight<11>(Add(e31, e02))), 23170);
    o[7] = TimesHalfRounded(Narrow(ShiftRight<11>(Sub(e31, e02))), 23170);
}

// Pass 2 over the columns, into 32 bits: m[k] in (pass-1 outputs, within +-2896), o[u]
// out. The sums and differences stay within +-23176 and b within +-32640: b = (x 92682)
// >> 15 is 2 x + ((2 x 27146) >> 16), and a + b is exact in wrapping 16-bit adds even
// where a = 2 ((s0 - s3) - x) alone is not. What does not fit is kept in 32 bits: a - b
// (up to +-78815) goes in as (s0 - s3) - x and b with the factors folded in, and the
// pre-shifted odd sums (up to +-41836) are multiplied in 32 bits.
KOVA_AVX2_INLINE void DctColumnPass16(const __m256i* m, Wide* o) {
    __m256i s[4], d[4];
    for (int i = 0; i < 4; ++i) {
        s[i] = _mm256_add_epi16(m[i], m[7 - i]);
        d[i] = _mm256_sub_epi16(m[i], m[7 - i]);
    }
    const __m256i s03 = _mm256_add_epi16(s[0], s[3]), s12 = _mm256_add_epi16(s[1], s[2]);
    o[0] = RoundShift<256, 9>(Madd(s03, s12, Pair(23170, 23170)));
    o[4] = RoundShift<256, 9>(Madd(s03, s12, Pair(23170, -23170)));
    const __m256i x = _mm256_sub_epi16(s[1], s[2]);
    const __m256i diff = _mm256_sub_epi16(_mm256_sub_epi16(s[0], s[3]), x);
    const __m256i x2 = _mm256_add_epi16(x, x);
    const __m256i b = _mm256_add_epi16(x2, _mm256_mulhi_epi16(x2, _mm256_set1_epi16(27146)));
    // The rounding goes in as a second product, of 1.
    const __m256i one = _mm256_set1_epi16(1);
    o[2] = ShiftRight<10>(
        Madd(_mm256_add_epi16(_mm256_add_epi16(diff, diff), b), one, Pair(30274, 512)));
    o[6] = RoundShift<512, 10>(Madd(diff, b, Pair(2 * 12540, -12540)));
    const OddSums e(d);
    o[3] = RoundShift<256, 9>(Sub(e.e3, e.e1));
    o[5] = RoundShift<256, 9>(Sub(e.e0, e.e2));
    const Wide e31 = Add(e.e3, e.e1), e02 = Add(e.e0, e.e2);
    const __m256i c = _mm256_set1_epi32(11585);
    auto odd = [&c](Wide v) {
        return RoundShift<256, 9>({_mm256_mullo_epi32(_mm256_srai_epi32(v.lo, 14), c),
                                   _mm256_mullo_epi32(_mm256_srai_epi32(v.hi, 14), c)});
    };
    o[1] = odd(Add(e31, e02));
    o[7] = odd(Sub(e31, e02));
}

// 8 x 8 transpose of 16-bit values within each 128-bit half: c[j] lane i is r[i] lane j.
KOVA_AVX2_INLINE void Transpose16(const __m256i* r, __m256i* c) {
    __m256i t[8], u[8];
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = _mm256_unpacklo_epi16(r[2 * i], r[2 * i + 1]);
        t[2 * i + 1] = _mm256_unpackhi_epi16(r[2 * i], r[2 * i + 1]);
    }
    for (int i = 0; i < 2; ++i) {
        u[4 * i] = _mm256_unpacklo_epi32(t[4 * i], t[4 * i + 2]);
        u[4 * i + 1] = _mm256_unpackhi_epi32(t[4 * i], t[4 * i + 2]);
        u[4 * i + 2] = _mm256_unpacklo_epi32(t[4 * i + 1], t[4 * i + 3]);
        u[4 * i + 3] = _mm256_unpackhi_epi32(t[4 * i + 1], t[4 * i + 3]);
    }
    for (int i = 0; i < 4; ++i) {
        c[2 * i] = _mm256_unpacklo_epi64(u[i], u[4 + i]);
        c[2 * i + 1] = _mm256_unpackhi_epi64(u[i], u[4 + i]);
    }
}

// Where the columns of the rows given to the transform lie: natural order, or as the
// colour conversion leaves the luma, pixels 0, 4, 1, 5, 2, 6, 3, 7 of each half.
enum class Columns { kNatural, kInterleaved };

// Two blocks from their rows as 16-bit values (the first block in the low halves) into
// o, the rows of the result in 32 bits. rows may hold the blocks' rows in any order, the
// same for both: rowOrder[i] is the row that rows[i] holds. kOffset: see DctRowPass16.
template <Columns kColumns, bool kOffset>
KOVA_AVX2_INLINE void ForwardDct16(const __m256i* rows, const int* rowOrder, Wide* o) {
    __m256i c[8], m[8];
    Transpose16(rows, c); // c[j]: column j of the rows, lane = row
    constexpr int kInterleavedAt[8] = {0, 2, 4, 6, 1, 3, 5, 7}; // where column k lies
    for (int k = 0; k < 8; ++k)
        m[k] = c[kColumns == Columns::kNatural ? k : kInterleavedAt[k]];
    __m256i t[8];
    DctRowPass16<kOffset>(m, t);
    Transpose16(t, c); // c[i]: row rowOrder[i] of the temporary, lane = column
    for (int i = 0; i < 8; ++i)
        m[rowOrder[i]] = c[i];
    DctColumnPass16(m, o);
}

constexpr int kRowsInOrder[8] = {0, 1, 2, 3, 4, 5, 6, 7};

// The two blocks of ForwardDct16's result, natural order.
KOVA_AVX2_INLINE void StorePair(const Wide* o, std::int32_t* outA, std::int32_t* outB) {
    for (int v = 0; v < 8; ++v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(outB + 8 * v),
                            _mm256_permute2x128_si256(o[v].lo, o[v].hi, 0x31));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(outA + 8 * v),
                            _mm256_permute2x128_si256(o[v].lo, o[v].hi, 0x20));
    }
}

// Blocks a and b (which may be the same) into outA and outB, natural order; false,
// with nothing written, where a value is outside -128 to 127. kChecked false: the
// caller knows every value is within it.
template <bool kChecked = true>
KOVA_AVX2_INLINE bool ForwardDctPair16(const std::int32_t* a, const std::int32_t* b,
                                       std::int32_t* outA, std::int32_t* outB) {
    __m256i rows[8];
    // Narrowed with saturation, a value is within -128 to 127 exactly when it is so
    // after narrowing, which is when 128 more leaves no bit above the low eight.
    const __m256i bias = _mm256_set1_epi16(128);
    __m256i biased = _mm256_setzero_si256();
    for (int r = 0; r < 8; ++r) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 8 * r));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 8 * r));
        // Row r of a in the low half, of b in the high half.
        rows[r] = _mm256_permute4x64_epi64(_mm256_packs_epi32(va, vb), 0xD8);
        if constexpr (kChecked)
            biased = _mm256_or_si256(biased, _mm256_add_epi16(rows[r], bias));
    }
    Wide o[8];
    ForwardDct16<Columns::kNatural, false>(rows, kRowsInOrder, o);
    // Tested only now, so that the test holds up none of the work before it.
    if (kChecked && !_mm256_testz_si256(biased, _mm256_set1_epi16(static_cast<short>(0xFF00))))
        return false;
    StorePair(o, outA, outB);
    return true;
}

void ForwardDctAvx2(std::int32_t* out, const std::int32_t* in) {
    if (!ForwardDctPair16(in, in, out, out))
        kova_kernels::ForwardDct(out, in);
}

// In place, two blocks at a time; both are read whole before either is written.
// kChecked false: every value is known to be within -128 to 127, so no block falls back.
template <bool kChecked> void ForwardDctPairsAvx2(std::int32_t* blocks, unsigned count) {
    for (unsigned n = 0; n < count; n += 2) {
        std::int32_t* a = blocks + 64 * n;
        std::int32_t* b = n + 1 < count ? a + 64 : a;
        if (!ForwardDctPair16<kChecked>(a, b, a, b)) {
            kova_kernels::ForwardDct(a, a);
            if (b != a)
                kova_kernels::ForwardDct(b, b);
        }
    }
}

void ForwardDctBlocksAvx2(std::int32_t* blocks, unsigned count) {
    ForwardDctPairsAvx2<true>(blocks, count);
}

// Every value of a converted block is within -128 to 127: Y is a sum of bytes whose
// weights add up to 2^16, less 128; Cb and Cr per pixel lie within -127.5 to 127.5
// (the weights on each side add up to less than 2^15), and the mean of four of them,
// truncated, stays within their range.
void ForwardDctConvertedAvx2(std::int32_t* blocks, unsigned count) {
    ForwardDctPairsAvx2<false>(blocks, count);
}

// Colour conversion with 16-bit multiply-add pairs, which are exact here: every product
// of a byte and a coefficient, and the sum of each pair, fits 32 bits. A coefficient
// above 16 bits (38470 for G in Y) is split over two pairs: (R, G) and (G, B).
struct RgbPairs {
    __m256i rg, gb; // 8 pixels as 16-bit (R, G) and (G, B) pairs in 32-bit lanes
};

// A byte shuffle that gathers two channels of 4 pixels in each 128-bit lane as 16-bit
// pairs (first, second) in 32-bit lanes, the first pixel at byte offset of the lane.
struct PairMask {
    alignas(32) std::int8_t bytes[32];
    constexpr PairMask(int first, int second, int offset) : bytes{} {
        for (int i = 0; i < 32; ++i) {
            const int pixel = offset + 3 * (i % 16 / 4);
            bytes[i] = i % 2 ? -1 : static_cast<std::int8_t>(pixel + (i % 4 ? second : first));
        }
    }
    KOVA_AVX2_INLINE __m256i Get() const {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
    }
};

// Two groups of four pixels, the low lane's from lo and the high lane's from hi, each
// beginning offset bytes in; pixels stored R, G, B or with kBlueFirst B, G, R.
template <bool kBlueFirst, int kOffset>
KOVA_AVX2_INLINE RgbPairs LoadQuads(const std::uint8_t* lo, const std::uint8_t* hi) {
    constexpr int kRed = kBlueFirst ? 2 : 0, kGreen = 1, kBlue = 2 - kRed;
    static constexpr PairMask kRg(kRed, kGreen, kOffset), kGb(kGreen, kBlue, kOffset);
    const __m256i v = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
    return {_mm256_shuffle_epi8(v, kRg.Get()), _mm256_shuffle_epi8(v, kGb.Get())};
}

KOVA_AVX2_INLINE __m256i Pairs(std::int16_t first, std::int16_t second) {
    return _mm256_set1_epi32(
        static_cast<std::int32_t>(static_cast<std::uint16_t>(first)) |
        static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(second))
                                  << 16));
}

// A component of 8 pixels before its shift: 2^16 times its value, and a fraction.
KOVA_AVX2_INLINE __m256i Dot(const RgbPairs& p, __m256i rg, __m256i gb) {
    return _mm256_add_epi32(_mm256_madd_epi16(p.rg, rg), _mm256_madd_epi16(p.gb, gb));
}

struct Weights {
    __m256i yRg, yGb, cbRg, cbGb, crRg, crGb;
    KOVA_AVX2_INLINE Weights()
        : yRg(Pairs(19595, 32767)), yGb(Pairs(38470 - 32767, 7471)), cbRg(Pairs(-11049, -21699)),
          cbGb(Pairs(0, 32748)), crRg(Pairs(32755, -27427)), crGb(Pairs(0, -5328)) {}
};

// One line of 16 pixels (48 bytes; nothing outside them is read), as pixels 0 to 3 and 8
// to 11 (a) and 4 to 7 and 12 to 15 (b).
template <bool kBlueFirst> struct LineSums {
    __m256i ya, yb, cba, cbb, cra, crb;
    KOVA_AVX2_INLINE LineSums(const std::uint8_t* line, const Weights& w) {
        const RgbPairs a = LoadQuads<kBlueFirst, 0>(line, line + 24);
        const RgbPairs b = LoadQuads<kBlueFirst, 4>(line + 8, line + 32);
        ya = Dot(a, w.yRg, w.yGb);
        yb = Dot(b, w.yRg, w.yGb);
        cba = Dot(a, w.cbRg, w.cbGb);
        cbb = Dot(b, w.cbRg, w.cbGb);
        cra = Dot(a, w.crRg, w.crGb);
        crb = Dot(b, w.crRg, w.crGb);
    }
    // The luma with 128 added, 16-bit, columns interleaved (see Columns): the high halves
    // of a and b, which are the values shifted.
    KOVA_AVX2_INLINE __m256i Luma() const {
        return _mm256_blend_epi16(_mm256_srli_epi32(ya, 16), yb, 0xAA);
    }
};

// The sums of each 2 x 2 square of pixels' values (shifted) of two lines, their pixels as
// LineSums holds them: pixels 0 and 1, 2 and 3, up to 14 and 15, in order. The sums of
// each pair of lines first, then of each pair of neighbours.
KOVA_AVX2_INLINE __m256i SquareSums(__m256i topA, __m256i topB, __m256i bottomA, __m256i bottomB) {
    return _mm256_hadd_epi32(
        _mm256_add_epi32(_mm256_srai_epi32(topA, 16), _mm256_srai_epi32(bottomA, 16)),
        _mm256_add_epi32(_mm256_srai_epi32(topB, 16), _mm256_srai_epi32(bottomB, 16)));
}

// A row of the chroma blocks from two lines: Cr in the low half, Cb in the high half, the
// means of 2 x 2 squares, rounded toward zero.
template <bool kBlueFirst>
KOVA_AVX2_INLINE __m256i ChromaRow(const LineSums<kBlueFirst>& top,
                                   const LineSums<kBlueFirst>& bottom) {
    const __m256i cr = SquareSums(top.cra, top.crb, bottom.cra, bottom.crb);
    const __m256i cb = SquareSums(top.cba, top.cbb, bottom.cba, bottom.cbb);
    const __m256i sums = _mm256_permute4x64_epi64(_mm256_packs_epi32(cr, cb), 0xD8);
    // 3 more where negative, so that the shift rounds toward zero.
    return _mm256_srai_epi16(
        _mm256_add_epi16(sums, _mm256_srli_epi16(_mm256_srai_epi16(sums, 15), 14)), 2);
}

// The macroblock as 16-bit rows: Cr and Cb side by side, Y0 and Y1, Y2 and Y3 (the luma
// with 128 added, columns interleaved).
template <bool kBlueFirst> struct MacroblockRows {
    __m256i chroma[8], top[8], bottom[8];
    KOVA_AVX2_INLINE explicit MacroblockRows(const std::uint8_t* const* lines) {
        const Weights w;
        for (int i = 0; i < 8; ++i) {
            const LineSums<kBlueFirst> upper(lines[2 * i], w), lower(lines[2 * i + 1], w);
            __m256i* luma = i < 4 ? top + 2 * i : bottom + 2 * i - 8;
            luma[0] = upper.Luma();
            luma[1] = lower.Luma();
            chroma[i] = ChromaRow(upper, lower);
        }
    }
};

// The converted values as rgbToMacroblock gives them.
template <bool kBlueFirst>
KOVA_AVX2_INLINE void ToMacroblockAvx2(const std::uint8_t* const* lines, std::int32_t* out) {
    const MacroblockRows<kBlueFirst> rows(lines);
    for (int r = 0; r < 8; ++r) {
        // Cr and Cb, natural order.
        const __m256i c = rows.chroma[r];
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * r),
                            _mm256_cvtepi16_epi32(_mm256_castsi256_si128(c)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64 + 8 * r),
                            _mm256_cvtepi16_epi32(_mm256_extracti128_si256(c, 1)));
        // The luma, its columns back in order and 128 taken away.
        const __m256i order =
            _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, //
                             0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
        const __m256i bias = _mm256_set1_epi16(128);
        for (int half = 0; half < 2; ++half) {
            const __m256i y = _mm256_sub_epi16(
                _mm256_shuffle_epi8(half ? rows.bottom[r] : rows.top[r], order), bias);
            std::int32_t* at = out + 128 + 128 * half + 8 * r;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(at),
                                _mm256_cvtepi16_epi32(_mm256_castsi256_si128(y)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 64),
                                _mm256_cvtepi16_epi32(_mm256_extracti128_si256(y, 1)));
        }
    }
}

void RgbToMacroblockAvx2(const std::uint8_t* const* lines, std::int32_t* out) {
    ToMacroblockAvx2<false>(lines, out);
}

void BgrToMacroblockAvx2(const std::uint8_t* const* lines, std::int32_t* out) {
    ToMacroblockAvx2<true>(lines, out);
}

// Converted and transformed without leaving the registers but for the spills: the rows
// go to the transform as the conversion leaves them.
template <bool kBlueFirst>
KOVA_AVX2_INLINE void ToTransformedAvx2(const std::uint8_t* const* lines, std::int32_t* out) {
    const MacroblockRows<kBlueFirst> rows(lines);
    Wide o[8];
    ForwardDct16<Columns::kNatural, false>(rows.chroma, kRowsInOrder, o);
    StorePair(o, out, out + 64);
    ForwardDct16<Columns::kInterleaved, true>(rows.top, kRowsInOrder, o);
    StorePair(o, out + 128, out + 192);
    ForwardDct16<Columns::kInterleaved, true>(rows.bottom, kRowsInOrder, o);
    StorePair(o, out + 256, out + 320);
}

void RgbToTransformedAvx2(const std::uint8_t* const* lines, std::int32_t* out) {
    ToTransformedAvx2<false>(lines, out);
}

void BgrToTransformedAvx2(const std::uint8_t* const* lines, std::int32_t* out) {
    ToTransformedAvx2<true>(lines, out);
}

KOVA_AVX2_INLINE __m256i Mul(__m256i a, std::int32_t w) {
    return _mm256_mullo_epi32(a, _mm256_set1_epi32(w));
}
KOVA_AVX2_INLINE __m256i Add(__m256i a, __m256i b) {
    return _mm256_add_epi32(a, b);
}
KOVA_AVX2_INLINE __m256i Sub(__m256i a, __m256i b) {
    return _mm256_sub_epi32(a, b);
}
// The odd part's rounding, which only the column pass has.
template <bool kColumns> KOVA_AVX2_INLINE __m256i OddRound(__m256i a) {
    if constexpr (kColumns)
        return _mm256_add_epi32(a, _mm256_set1_epi32(4));
    return a;
}
template <bool kColumns> KOVA_AVX2_INLINE __m256i OddShift(__m256i a) {
    if constexpr (kColumns)
        return _mm256_srai_epi32(a, 3);
    return a;
}

// One pass of the inverse transform over eight lines at once, a line a lane: v[k] holds
// coefficient k of every line. The row pass keeps 8 fraction bits, the column pass
// (kColumns) rounds them away; the operations are kova_kernels::InverseDct's, lane by
// lane, in 32-bit arithmetic that wraps as its does.
template <bool kColumns> KOVA_AVX2_INLINE void InverseDctPass(__m256i* v) {
    using kova_kernels::W1, kova_kernels::W2, kova_kernels::W3, kova_kernels::W5, kova_kernels::W6,
        kova_kernels::W7;
    constexpr int kDcShift = kColumns ? 8 : 11;
    constexpr int kDcRound = kColumns ? 8192 : 128;
    constexpr int kOutShift = kColumns ? 14 : 8;
    __m256i x0 = Add(_mm256_slli_epi32(v[0], kDcShift), _mm256_set1_epi32(kDcRound));
    __m256i x1 = _mm256_slli_epi32(v[4], kDcShift);
    __m256i x2 = v[6], x3 = v[2], x4 = v[1], x5 = v[7], x6 = v[5], x7 = v[3];
    __m256i x8 = OddRound<kColumns>(Mul(Add(x4, x5), W7));
    x4 = OddShift<kColumns>(Add(x8, Mul(x4, W1 - W7)));
    x5 = OddShift<kColumns>(Sub(x8, Mul(x5, W1 + W7)));
    x8 = OddRound<kColumns>(Mul(Add(x6, x7), W3));
    x6 = OddShift<kColumns>(Sub(x8, Mul(x6, W3 - W5)));
    x7 = OddShift<kColumns>(Sub(x8, Mul(x7, W3 + W5)));

    x8 = Add(x0, x1);
    x0 = Sub(x0, x1);
    x1 = OddRound<kColumns>(Mul(Add(x3, x2), W6));
    x2 = OddShift<kColumns>(Sub(x1, Mul(x2, W2 + W6)));
    x3 = OddShift<kColumns>(Add(x1, Mul(x3, W2 - W6)));

    x1 = Add(x4, x6);
    x4 = Sub(x4, x6);
    x6 = Add(x5, x7);
    x5 = Sub(x5, x7);
    x7 = Add(x8, x3);
    x8 = Sub(x8, x3);
    x3 = Add(x0, x2);
    x0 = Sub(x0, x2);
    const __m256i half = _mm256_set1_epi32(128);
    x2 = _mm256_srai_epi32(Add(Mul(Add(x4, x5), 181), half), 8);
    x4 = _mm256_srai_epi32(Add(Mul(Sub(x4, x5), 181), half), 8);

    v[0] = _mm256_srai_epi32(Add(x7, x1), kOutShift);
    v[1] = _mm256_srai_epi32(Add(x3, x2), kOutShift);
    v[2] = _mm256_srai_epi32(Add(x0, x4), kOutShift);
    v[3] = _mm256_srai_epi32(Add(x8, x6), kOutShift);
    v[4] = _mm256_srai_epi32(Sub(x8, x6), kOutShift);
    v[5] = _mm256_srai_epi32(Sub(x0, x4), kOutShift);
    v[6] = _mm256_srai_epi32(Sub(x3, x2), kOutShift);
    v[7] = _mm256_srai_epi32(Sub(x7, x1), kOutShift);
}

// The whole block in registers: the plain kernel's transposes go through memory, where
// loads of what was just stored in pieces stall.
void InverseDctAvx2(std::int32_t* block) {
    __m256i v[8];
    // v[k]: coefficient k of each row, a row a lane.
    kova_kernels::Transpose32(
        [block](int r) {
            return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 8 * r));
        },
        v);
    InverseDctPass<false>(v);
    kova_kernels::Transpose32([&v](int k) { return v[k]; }, v); // v[r]: row r, a column a lane
    InverseDctPass<true>(v);
    const __m256i lo = _mm256_set1_epi32(-256), hi = _mm256_set1_epi32(255);
    for (int r = 0; r < 8; ++r)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + 8 * r),
                            _mm256_min_epi32(_mm256_max_epi32(v[r], lo), hi));
}

const KovaKernels kAvx2Kernels{
    ForwardDctAvx2,       ForwardDctBlocksAvx2, ForwardDctConvertedAvx2,
    InverseDctAvx2,       RgbToMacroblockAvx2,  BgrToMacroblockAvx2,
    RgbToTransformedAvx2, BgrToTransformedAvx2, MacroblockToRgbAvx2,
    LevelMaskAvx2,        AcLevelsAvx2,         MacroblockTokensAvx2,
};

#undef KOVA_AVX2_INLINE

} // namespace

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const KovaKernels* KovaAvx2Kernels() {
    static const bool available = [] {
        __builtin_cpu_init();
        // The processors with AVX2 have the bit instructions too; asked all the same.
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("bmi2");
    }();
    return available ? &kAvx2Kernels : nullptr;
}

#else

const KovaKernels* KovaAvx2Kernels() {
    return nullptr;
}

#endif
