#pragma once
// The codec's inner loops, built twice: plainly and for AVX2. One set is picked at
// start-up from what the processor offers; both give the same results to the bit
// (integer arithmetic only), and the tests compare them.

#include <cstdint>

struct KovaKernels {
    // The fast forward DCT; out may equal in.
    void (*forwardDct)(std::int32_t* out, const std::int32_t* in);
    // The inverse DCT in place, clamping to -256 to 255.
    void (*inverseDct)(std::int32_t* block);
    // One macroblock from 16 source lines of 16 packed RGB24 pixels each.
    void (*rgbToMacroblock)(const std::uint8_t* const* lines, std::int32_t* out);
    // One decoded macroblock into a 16 x 16 tile of packed RGB24.
    void (*macroblockToRgbTile)(const std::int32_t* macroblock, std::uint8_t* tile);
    // Bit k set where f[k] >= pos[k] or f[k] <= neg[k], for k = 0 to 63.
    std::uint64_t (*levelMask)(const std::int32_t* f, const std::int32_t* pos,
                               const std::int32_t* neg);
};

const KovaKernels& KovaPlainKernels();
// Null when this build or this processor has no AVX2.
const KovaKernels* KovaAvx2Kernels();
// The set in use: AVX2 where available, else the plain one.
const KovaKernels& KovaKernelsInUse();
