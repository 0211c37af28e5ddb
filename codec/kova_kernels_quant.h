#pragma once
// What the vector quantiser reads of a scaled Q matrix, all in natural order, and the
// codes it lists for the coder. Plain arrays only, so that the kernels built for another
// target can take them. Entry 0 is the DC's: its coefficient is multiplied by 2 where the
// others are by 16.

#include <cstdint>

struct KovaQuantLanes {
    // A coefficient f gives a non-zero level exactly when f >= pos[k] or f <= neg[k].
    std::int32_t pos[64];
    std::int32_t neg[64];
    // A 32-bit reciprocal: floor(n / q) = (n x mul) >> mulShift for every n below 2^30.
    std::uint32_t mul[64];
    std::uint32_t mulShift[64];
    // The level is (16 f + term) / (2^shift x q) truncated toward zero (2 f for the
    // DC), term being round x q for f >= 0 and -(2^shift - 1 - round) x q for f < 0.
    // Worked in single precision as (f + term / 16) / (2^shift x q / 16): upTerm and
    // downTerm hold the terms and divisor the divisor so divided (by 2 for the DC), which
    // gives the level exactly while 16 f + term stays within +-2^24, where f + term / 16
    // is exact: for every |f| up to floatMagnitude (negative where no f is).
    float divisor[64];
    float upTerm[64];
    float downTerm[64];
    std::int32_t floatMagnitude;
    std::int32_t round;
    unsigned shift;
};

// The codes of a macroblock's six blocks at one scale, in the order they are written, as
// tokens that index the coder's tables (see KovaTokenCodes): for each block a slot for
// its DC code, then a token for each AC level that is not 0 (scan positions 1 to 61),
// level x 64 + run, the level narrowed to -128 to 127; after the last block a slot for its
// end of block; then one slot more where that makes the count even. Slots hold 0 (no
// bits) until the coder fills them. Levels narrowed to 127 and -128 always take the
// escape, whose word is made from the level in exact (clamped to -512 to 511, in order).
struct KovaMacroblockTokens {
    // Every code a macroblock can have, and room for vector stores past the last.
    static constexpr int kCapacity = 6 * 61 + 8 + 40;
    static constexpr int kSlots = 7;
    alignas(32) std::int16_t token[kCapacity];
    std::uint16_t count;
    std::uint16_t acCodes;      // tokens of AC levels
    std::uint16_t slot[kSlots]; // where the slots of blocks 0 to 5 and the last end lie
    std::uint16_t exactCount;
    std::int32_t dc[6]; // the DC levels, clamped to -512 to 511
    std::int16_t exact[6 * 61];
};
