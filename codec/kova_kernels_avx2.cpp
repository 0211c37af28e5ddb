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

const KovaKernels kAvx2Kernels{
    kova_kernels::ForwardDct,
    kova_kernels::InverseDct,
    kova_kernels::RgbToMacroblock,
    kova_kernels::MacroblockToRgbTile,
    LevelMaskAvx2,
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
