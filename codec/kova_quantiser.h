#pragma once
// The encoder's quantiser. For each try the working Q matrix is scaled (every entry
// but the first times the scale) beside an exact reciprocal of each entry, so that the
// coder divides by multiplying; blocks and matrices are in natural order.
//
//   DC    = ((2 x F[0]) / Q'[0] + round) >> shift
//   level = ((16 x F[n]) / Q'[n] + round) >> shift
// with divisions truncating toward zero, both clamped to -512 to 511. A macroblock is
// quantised by KovaQuantiseMacroblock, by the kernels in use where they can.

#include <algorithm>
#include <bit>
#include <cstdint>

#include "codec/kova_bitstream.h"
#include "codec/kova_encoder_settings.h"
#include "codec/kova_kernels.h"
#include "codec/kova_kernels_quant.h"
#include "codec/kova_zigzag.h"

struct KovaScaledQ : KovaQuantLanes {
    std::int32_t q[64];
    std::uint64_t recip[64]; // floor(2^48 / q) + 1, exact for numerators below 2^31; 0: divide
};

// Scales a natural-order matrix; entries below 1 are taken as 1 so nothing divides by 0.
void KovaScaleQ(const std::int32_t* naturalQ, unsigned scale, const KovaEncoderSettings& s,
                KovaScaledQ& out);

// The matrices scaled for the last few tries, kept while the matrix and the rounding
// they were made from stay: a frame's tries are mostly at the scales of the frame before,
// and scaling takes a division an entry.
class KovaScaledQCache {
public:
    // naturalQ scaled as KovaScaleQ scales it; it stays in place at least until the next
    // call has returned, so that a try can hold its luma and its chroma matrix.
    const KovaScaledQ& Scaled(const std::int32_t* naturalQ, unsigned scale,
                              const KovaEncoderSettings& s);

private:
    // Luma and chroma of three scales: the scale a frame starts from and those on either
    // side of it.
    static constexpr int kEntries = 6;
    struct Entry {
        std::uint64_t lastUse = 0; // 0: empty
        std::int32_t naturalQ[64];
        unsigned scale = 0;
        unsigned shift = 0;
        std::int32_t round = 0;
        KovaScaledQ q;
    };
    Entry m_entries[kEntries];
    std::uint64_t m_uses = 0;
};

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

// The levels of a block at this scale (natural order, the DC's first; not yet clamped
// where the vector quantiser made them) and the scan positions of the AC levels to
// code, with the coded levels in scan order narrowed to bytes, from which its tokens are
// listed (see KovaMacroblockTokens).
struct KovaBlockLevels {
    std::int32_t levels[kKovaBlockValues];
    alignas(32) std::int8_t scan[kKovaBlockValues];
    std::uint64_t nonzero;
};

inline void KovaQuantiseBlock(const KovaKernels& kernels, const std::int32_t* f,
                              const KovaScaledQ& q, KovaQuantRule rule, KovaBlockLevels& out) {
    constexpr std::uint64_t kCoded =
        ((std::uint64_t{1} << (kKovaLastCodedPosition + 1)) - 1) & ~1ull;
    if (!kernels.acLevels(f, q, out.levels, &out.nonzero, out.scan)) {
        out.levels[0] = KovaQuantise(f[0], kKovaDcFactor, q.q[0], q.recip[0], rule);
        out.nonzero = kernels.levelMask(f, q.pos, q.neg);
        for (std::uint64_t m = out.nonzero & kCoded; m; m &= m - 1) {
            const int k = std::countr_zero(m);
            const int n = kKovaZigzag[k];
            const std::int32_t level = KovaQuantise(f[n], kKovaAcFactor, q.q[n], q.recip[n], rule);
            out.levels[n] = level;
            out.scan[k] = static_cast<std::int8_t>(std::clamp(level, -128, 127));
            if (level == 0) // only where a threshold was held to the 32-bit range
                out.nonzero &= ~(std::uint64_t{1} << k);
        }
    }
    out.nonzero &= kCoded;
}

inline std::int32_t KovaDcLevel(const KovaBlockLevels& ac) {
    return std::clamp(ac.levels[0], kKovaLevelMin, kKovaLevelMax);
}

// The tokens of a macroblock from the levels of its six blocks.
void KovaTokensOfLevels(const KovaBlockLevels (&ac)[kKovaBlocksPerMacroblock],
                        KovaMacroblockTokens& out);

// The tokens of a macroblock at a try's scale: by the kernels where they can, else
// block by block as KovaQuantiseBlock quantises them.
inline void KovaQuantiseMacroblock(const KovaKernels& kernels, const std::int32_t* blocks,
                                   const KovaScaledQ& luma, const KovaScaledQ& chroma,
                                   KovaQuantRule rule, KovaMacroblockTokens& out) {
    if (kernels.macroblockTokens(blocks, chroma, luma, out))
        return;
    KovaBlockLevels ac[kKovaBlocksPerMacroblock];
    for (int b = 0; b < kKovaBlocksPerMacroblock; ++b)
        KovaQuantiseBlock(kernels, blocks + b * kKovaBlockValues, b < 2 ? chroma : luma, rule,
                          ac[b]);
    KovaTokensOfLevels(ac, out);
}
