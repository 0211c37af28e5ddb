// The AVX2 build of the kernels. Only this file is compiled for AVX2, and only what it
// defines itself (all of internal linkage) is; callers reach it through the pointers
// that KovaAvx2Kernels hands out once the processor has been asked.
#include "codec/kova_kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KOVA_KERNELS_AVX2 1
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include <immintrin.h>

#include "codec/kova_kernels_body.h"

namespace {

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
    return mask;
}

bool AcLevelsAvx2(const std::int32_t* f, const std::uint32_t* mul, const std::uint32_t* mulShift,
                  std::int32_t round, unsigned shift, std::int32_t* levels,
                  std::uint64_t* nonzero) {
    if (round < 0 || round >= (1 << 30) || shift > 31)
        return false;
    // |f| must stay below 2^26, so that 16 |f| stays below 2^30. abs of INT32_MIN stays
    // negative, so the comparison is unsigned, by flipping the sign bits.
    const __m256i flip = _mm256_set1_epi32(INT32_MIN);
    const __m256i limit = _mm256_xor_si256(_mm256_set1_epi32((1 << 26) - 1), flip);
    for (int k = 0; k < 64; k += 8) {
        const __m256i a =
            _mm256_abs_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(f + k)));
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(_mm256_xor_si256(a, flip), limit)))
            return false;
    }
    const __m256i low = _mm256_set1_epi64x(0xFFFFFFFFll);
    const __m256i rounding = _mm256_set1_epi32(round);
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
    const __m256i lo = _mm256_set1_epi32(-512), hi = _mm256_set1_epi32(511);
    std::uint64_t mask = 0;
    for (int k = 0; k < 64; k += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f + k));
        const __m256i n = _mm256_slli_epi32(_mm256_abs_epi32(v), 4); // 16 |f|, below 2^30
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
        level = _mm256_andnot_si256(_mm256_cmpeq_epi32(v, _mm256_setzero_si256()), level);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(levels + k), level);
        const unsigned zero = static_cast<unsigned>(_mm256_movemask_ps(
            _mm256_castsi256_ps(_mm256_cmpeq_epi32(level, _mm256_setzero_si256()))));
        mask |= static_cast<std::uint64_t>(~zero & 0xFFu) << k;
    }
    *nonzero = mask;
    return true;
}

const KovaKernels kAvx2Kernels{
    kova_kernels::ForwardDct,
    kova_kernels::InverseDct,
    kova_kernels::RgbToMacroblock,
    kova_kernels::MacroblockToRgb,
    LevelMaskAvx2,
    AcLevelsAvx2,
};

} // namespace

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const KovaKernels* KovaAvx2Kernels() {
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available ? &kAvx2Kernels : nullptr;
}

#else

const KovaKernels* KovaAvx2Kernels() {
    return nullptr;
}

#endif
