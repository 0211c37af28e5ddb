// Red and blue of packed 24-bit pixels swapped as they are copied: AVI frames and DIBs
// keep blue first. Every frame read from an AVI passes through here, so where the
// processor has SSSE3 four pixels take one shuffle.
#include "media/mov_base.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TOVIX_SWAP_SSSE3 1
#endif

namespace {

void SwapPlain(std::uint8_t* dst, const std::uint8_t* src, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i, dst += 3, src += 3) {
        const std::uint8_t red = src[2];
        dst[2] = src[0];
        dst[1] = src[1];
        dst[0] = red;
    }
}

#ifdef TOVIX_SWAP_SSSE3
__attribute__((target("ssse3"))) void SwapSsse3(std::uint8_t* dst, const std::uint8_t* src,
                                                std::uint32_t count) {
    // Each step reads and writes 16 bytes but swaps only the first 12 (four pixels); the
    // other 4 go out as they came in and are written again by the next step, so dst may
    // equal src. Steps stop while 16 bytes still lie within the pixels.
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
    std::uint32_t i = 0;
    for (; i + 6 <= count; i += 4, dst += 12, src += 12)
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(dst),
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), order));
    SwapPlain(dst, src, count - i);
}
#endif

} // namespace

void SwapRedBlue(std::uint8_t* dst, const std::uint8_t* src, std::uint32_t count) {
#ifdef TOVIX_SWAP_SSSE3
    static const bool ssse3 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    if (ssse3) {
        SwapSsse3(dst, src, count);
        return;
    }
#endif
    SwapPlain(dst, src, count);
}
