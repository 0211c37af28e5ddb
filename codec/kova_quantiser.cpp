#include "codec/kova_quantiser.h"

#include "codec/kova_vlc_tables.h"

#include <algorithm>
#include <bit>
#include <limits>

void KovaScaleQ(const std::int32_t* naturalQ, unsigned scale, const KovaEncoderSettings& s,
                KovaScaledQ& out) {
    for (int k = 0; k < 64; ++k) {
        const std::int32_t base = std::max<std::int32_t>(naturalQ[kKovaZigzag[k]], 1);
        const std::int64_t q = k == 0 ? base : std::int64_t{base} * scale;
        out.q[k] = static_cast<std::int32_t>(std::min<std::int64_t>(q, INT32_MAX));
        // mulShift = 31 + floor(log2 q) keeps mul below 2^32 and the error below 1 / q.
        const unsigned logQ =
            static_cast<unsigned>(std::bit_width(static_cast<std::uint32_t>(out.q[k]))) - 1;
        out.mulShift[k] = 31 + logQ;
        out.mul[k] = static_cast<std::uint32_t>(
            (std::uint64_t{1} << out.mulShift[k]) / static_cast<std::uint64_t>(out.q[k]) + 1);
        out.recip[k] = out.q[k] < (1 << 17)
                           ? (std::uint64_t{1} << 48) / static_cast<std::uint64_t>(out.q[k]) + 1
                           : 0;
    }
    // level = (t + round) >> shift is non-zero exactly when t >= 2^shift - round or
    // t <= -(round + 1), t being the truncated quotient 16 f / q.
    const std::int64_t above = (std::int64_t{1} << s.quantShift) - s.quantRound;
    const std::int64_t below = std::int64_t{s.quantRound} + 1;
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    for (int k = 0; k < 64; ++k) {
        if (above <= 0 || below <= 0) { // a rounding that makes every value count
            out.pos[k] = static_cast<std::int32_t>(lo);
            out.neg[k] = static_cast<std::int32_t>(hi);
            continue;
        }
        const std::int64_t up = (above * out.q[k] + kKovaAcFactor - 1) / kKovaAcFactor;
        const std::int64_t down = (below * out.q[k] + kKovaAcFactor - 1) / kKovaAcFactor;
        out.pos[k] = static_cast<std::int32_t>(std::min(up, hi));
        out.neg[k] = static_cast<std::int32_t>(std::max(-down, lo));
    }
}
