#pragma once
// What the vector quantiser reads of a scaled Q matrix, all in natural order. Plain
// arrays only, so that the kernels built for another target can take it. Entry 0 is
// the DC's: its coefficient is multiplied by 2 where the others are by 16.

#include <cstdint>

struct KovaQuantLanes {
    // A coefficient f gives a non-zero level exactly when f >= pos[k] or f <= neg[k].
    std::int32_t pos[64];
    std::int32_t neg[64];
    // A 32-bit reciprocal: floor(n / q) = (n x mul) >> mulShift for every n below 2^30.
    std::uint32_t mul[64];
    std::uint32_t mulShift[64];
    // The level is (16 f + term) / (2^shift x q) truncated toward zero (2 f for the
    // DC), term being upTerm for f >= 0 and downTerm (not above 0) for f < 0; divisor
    // holds 2^shift x q. Worked in single precision, which gives it exactly while the
    // numerator stays within +-2^24: for every |f| up to floatMagnitude (negative where
    // no f is).
    float divisor[64];
    std::int32_t upTerm[64];
    std::int32_t downTerm[64];
    std::int32_t floatMagnitude;
    std::int32_t round;
    unsigned shift;
};
