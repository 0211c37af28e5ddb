#pragma once
// The encoder's quantiser. For each try the working Q matrix is scaled (every entry
// but the first times the scale) beside an exact reciprocal of each entry, so that the
// coder divides by multiplying; blocks and matrices are in natural order.
//
//   DC    = ((2 x F[0]) / Q'[0] + round) >> shift
//   level = ((16 x F[n]) / Q'[n] + round) >> shift
// with divisions truncating toward zero, both clamped to -512 to 511.

#include <cstdint>

#include "codec/kova_encoder_settings.h"
#include "codec/kova_kernels_quant.h"

struct KovaScaledQ : KovaQuantLanes {
    std::int32_t q[64];
    std::uint64_t recip[64]; // floor(2^48 / q) + 1, exact for numerators below 2^31; 0: divide
};

// Scales a natural-order matrix; entries below 1 are taken as 1 so nothing divides by 0.
void KovaScaleQ(const std::int32_t* naturalQ, unsigned scale, const KovaEncoderSettings& s,
                KovaScaledQ& out);

inline constexpr std::int32_t kKovaDcFactor = 2;
inline constexpr std::int32_t kKovaAcFactor = 16;

// One quantised value of a coefficient f with the factor above (2 for the DC, 16 else).
// The rounding of the settings, held by value so that a coder can keep it in registers.
struct KovaQuantRule {
    std::int64_t round;
    unsigned shift;
};

inline std::int32_t KovaQuantise(std::int32_t f, std::int32_t factor, std::int32_t q,
                                 std::uint64_t recip, KovaQuantRule rule) {
    if (f == 0)
        return 0;
    const std::uint64_t n =
        static_cast<std::uint64_t>(factor) *
        (f < 0 ? 0u - static_cast<std::uint64_t>(f) : static_cast<std::uint64_t>(f));
    std::uint64_t t;
    if (n < (std::uint64_t{1} << 31) && recip != 0)
        t = static_cast<std::uint64_t>((static_cast<unsigned __int128>(n) * recip) >> 48);
    else
        t = n / static_cast<std::uint64_t>(q);
    const std::int64_t quotient =
        f < 0 ? -static_cast<std::int64_t>(t) : static_cast<std::int64_t>(t);
    const std::int64_t v = (quotient + rule.round) >> rule.shift;
    return static_cast<std::int32_t>(v < -512 ? -512 : v > 511 ? 511 : v);
}
