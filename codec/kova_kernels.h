#pragma once
// The codec's inner loops, built twice: plainly and for AVX2. One set is picked at
// start-up from what the processor offers; both give the same results to the bit
// (integer arithmetic only), and the tests compare them.

#include <cstddef>
#include <cstdint>

#include "codec/kova_kernels_quant.h"

struct KovaKernels {
    // The fast forward DCT; out may equal in.
    void (*forwardDct)(std::int32_t* out, const std::int32_t* in);
    // The same for count blocks one after another, in place.
    void (*forwardDctBlocks)(std::int32_t* blocks, unsigned count);
    // The same for blocks as rgbToMacroblock gives them: every value within -128 to 127,
    // which the fast transform then need not check.
    void (*forwardDctConverted)(std::int32_t* blocks, unsigned count);
    // The inverse DCT in place, clamping to -256 to 255.
    void (*inverseDct)(std::int32_t* block);
    // One macroblock from 16 source lines of 16 packed RGB24 pixels each.
    void (*rgbToMacroblock)(const std::uint8_t* const* lines, std::int32_t* out);
    // The same from pixels stored blue first (B, G, R), as DIBs keep them.
    void (*bgrToMacroblock)(const std::uint8_t* const* lines, std::int32_t* out);
    // rgbToMacroblock and bgrToMacroblock with forwardDctConverted of the six blocks.
    void (*rgbToTransformed)(const std::uint8_t* const* lines, std::int32_t* out);
    void (*bgrToTransformed)(const std::uint8_t* const* lines, std::int32_t* out);
    // One decoded macroblock into 16 lines of 16 packed RGB24 pixels, stride bytes apart.
    void (*macroblockToRgb)(const std::int32_t* macroblock, std::uint8_t* out, std::size_t stride);
    // Blocks and matrices are in natural order, the masks in the order the coder visits
    // the positions: bit k for the natural index kKovaZigzag[k] (zig-zag scan position k).
    // Bit k set where f[n] >= pos[n] or f[n] <= neg[n], n = kKovaZigzag[k], k = 0 to 63.
    std::uint64_t (*levelMask)(const std::int32_t* f, const std::int32_t* pos,
                               const std::int32_t* neg);
    // The levels of a block: ((16 f) / q + round) >> shift, and ((2 f) / q + round) >>
    // shift for the DC at position 0, which is always written; 0 where f is 0, clamped
    // to -512 to 511 or left past that range (the coder clamps them). *nonzero gets the
    // positions of the levels that are not 0, which are the positions where f >= pos or
    // f <= neg (see levelMask), and scan those levels in scan order (scan[k] for natural
    // index kKovaZigzag[k]) narrowed to bytes with saturation, which keeps them non-zero.
    // Levels elsewhere may be left unwritten. False, with nothing done, where the block
    // or the rounding is outside what the kernel computes exactly (|f| of 2^26 or more,
    // round of 2^30 or more); the plain set always answers false and leaves the levels
    // to the scalar quantiser.
    bool (*acLevels)(const std::int32_t* f, const KovaQuantLanes& q, std::int32_t* levels,
                     std::uint64_t* nonzero, std::int8_t* scan);
    // The tokens of a macroblock's six blocks (Cr and Cb at chroma, the rest at luma): the
    // levels as acLevels gives them, listed (see KovaMacroblockTokens). False where a block
    // is outside what acLevels takes (out is then left in pieces); the plain set always
    // answers false and leaves the macroblock to the scalar quantiser.
    bool (*macroblockTokens)(const std::int32_t* blocks, const KovaQuantLanes& chroma,
                             const KovaQuantLanes& luma, KovaMacroblockTokens& out);
};

const KovaKernels& KovaPlainKernels();
// Null when this build or this processor has no AVX2 (with BMI1 and BMI2).
const KovaKernels* KovaAvx2Kernels();
// The set in use: AVX2 where available, else the plain one.
const KovaKernels& KovaKernelsInUse();
