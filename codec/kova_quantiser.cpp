#include "codec/kova_quantiser.h"

#include "codec/kova_vlc_tables.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace {
// What a coefficient is multiplied by before its division, 2^FactorBits(k): entry 0 is
// the DC. Values divided by it here are not negative, so that a shift divides.
int FactorBits(int k) {
    static_assert(kKovaDcFactor == 1 << 1 && kKovaAcFactor == 1 << 4);
    return k == 0 ? 1 : 4;
}
} // namespace

void KovaScaleQ(const std::int32_t* naturalQ, unsigned scale, const KovaEncoderSettings& s,
                KovaScaledQ& out) {
    for (int k = 0; k < 64; ++k) {
        const std::int32_t base = std::max<std::int32_t>(naturalQ[k], 1);
        const std::int64_t q = k == 0 ? base : std::int64_t{base} * scale;
        out.q[k] = static_cast<std::int32_t>(std::min<std::int64_t>(q, INT32_MAX));
        // mulShift = 31 + floor(log2 q) keeps mul below 2^32 and the error below 1 / q.
        const unsigned logQ =
            static_cast<unsigned>(std::bit_width(static_cast<std::uint32_t>(out.q[k]))) - 1;
        out.mulShift[k] = 31 + logQ;
        // Both reciprocals from one division: floor(floor(2^62 / q) / 2^s) is
        // floor(2^(62 - s) / q).
        const std::uint64_t reciprocal =
            (std::uint64_t{1} << 62) / static_cast<std::uint64_t>(out.q[k]);
        out.mul[k] = static_cast<std::uint32_t>((reciprocal >> (62 - out.mulShift[k])) + 1);
        out.recip[k] = out.q[k] < (1 << 17) ? (reciprocal >> (62 - 48)) + 1 : 0;
    }
    // level = (t + round) >> shift is non-zero exactly when t >= 2^shift - round or
    // t <= -(round + 1), t being the truncated quotient factor x f / q. Entry 0 is the
    // DC's, whose factor is 2: the vector quantiser gives it with the levels.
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
        const int bits = FactorBits(k);
        const std::int64_t up = (above * out.q[k] + (1 << bits) - 1) >> bits;
        const std::int64_t down = (below * out.q[k] + (1 << bits) - 1) >> bits;
        out.pos[k] = static_cast<std::int32_t>(std::min(up, hi));
        out.neg[k] = static_cast<std::int32_t>(std::max(-down, lo));
    }
    out.round = s.quantRound;
    out.shift = s.quantShift;
    // The single-precision road: floor((factor |f| + term) / (2^shift q)) is the level's
    // magnitude for a rounding within 0 to 2^shift - 1, and exact while the numerator
    // stays below 2^24 (and 2^shift q is held exactly). The term of a negative f is held
    // negated: the signed quotient, truncated, is then the level with its sign.
    constexpr std::int64_t kExact = std::int64_t{1} << 24;
    const std::int64_t divisorOne = std::int64_t{1} << s.quantShift;
    const bool roundingFits = s.quantShift <= 30 && s.quantRound >= 0 && s.quantRound < divisorOne;
    std::int64_t reach = kExact;
    for (int k = 0; k < 64; ++k) {
        const std::int64_t q = out.q[k];
        const std::int64_t up = roundingFits ? std::int64_t{s.quantRound} * q : kExact;
        const std::int64_t down = roundingFits ? (divisorOne - 1 - s.quantRound) * q : kExact;
        const std::int64_t term = std::max({up, down, q < kExact ? 0 : kExact});
        reach = std::min(reach, term >= kExact ? -1 : (kExact - 1 - term) >> FactorBits(k));
        // Powers of two apart from exact values, so exact themselves.
        const float factor = static_cast<float>(1 << FactorBits(k));
        out.upTerm[k] = static_cast<float>(std::min(up, kExact)) / factor;
        out.downTerm[k] = static_cast<float>(-std::min(down, kExact)) / factor;
        out.divisor[k] = static_cast<float>(divisorOne) * static_cast<float>(q) / factor;
    }
    out.floatMagnitude = static_cast<std::int32_t>(reach);
}

const KovaScaledQ& KovaScaledQCache::Scaled(const std::int32_t* naturalQ, unsigned scale,
                                            const KovaEncoderSettings& s) {
    ++m_uses;
    for (Entry& e : m_entries)
        if (e.lastUse != 0 && e.scale == scale && e.shift == s.quantShift &&
            e.round == s.quantRound && std::memcmp(e.naturalQ, naturalQ, sizeof e.naturalQ) == 0) {
            e.lastUse = m_uses;
            return e.q;
        }
    // The entry used longest ago makes room, never the one the call before returned.
    Entry* e = &m_entries[0];
    for (Entry& candidate : m_entries)
        if (candidate.lastUse < e->lastUse)
            e = &candidate;
    e->lastUse = m_uses;
    std::memcpy(e->naturalQ, naturalQ, sizeof e->naturalQ);
    e->scale = scale;
    e->shift = s.quantShift;
    e->round = s.quantRound;
    KovaScaleQ(naturalQ, scale, s, e->q);
    return e->q;
}

// The kernels list tokens in this layout too.
static_assert(kKovaEncodeRuns == 64 && kKovaTokenLevels == 128 && kKovaLastCodedPosition == 61 &&
              kKovaBlocksPerMacroblock == 6);

void KovaTokensOfLevels(const KovaBlockLevels (&ac)[kKovaBlocksPerMacroblock],
                        KovaMacroblockTokens& out) {
    int n = 0;
    out.exactCount = 0;
    for (int b = 0; b < kKovaBlocksPerMacroblock; ++b) {
        out.dc[b] = KovaDcLevel(ac[b]);
        out.slot[b] = static_cast<std::uint16_t>(n);
        out.token[n++] = 0;
        int next = 1;
        for (std::uint64_t m = ac[b].nonzero; m; m &= m - 1) {
            const int k = std::countr_zero(m);
            const int level = ac[b].scan[k];
            if (level == kKovaTokenLevels - 1 || level == -kKovaTokenLevels)
                out.exact[out.exactCount++] = static_cast<std::int16_t>(
                    std::clamp(ac[b].levels[kKovaZigzag[k]], kKovaLevelMin, kKovaLevelMax));
            out.token[n++] = static_cast<std::int16_t>(level * kKovaEncodeRuns + k - next);
            next = k + 1;
        }
    }
    out.slot[kKovaBlocksPerMacroblock] = static_cast<std::uint16_t>(n);
    out.token[n++] = 0;
    out.acCodes = static_cast<std::uint16_t>(n - KovaMacroblockTokens::kSlots);
    if (n % 2)
        out.token[n++] = 0;
    out.count = static_cast<std::uint16_t>(n);
}
