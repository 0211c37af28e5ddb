#include "codec/kova_entropy_coder.h"

#include "codec/kova_kernels.h"
#include "codec/kova_quantiser.h"
#include "codec/kova_zigzag.h"

#include <algorithm>
#include <bit>
#include <type_traits>

namespace {

// Bits a macroblock can take at most: the header, and six blocks of a DC code, 61
// escapes of the longest escape code and the end of block.
constexpr std::uint64_t kMacroblockWorstWords =
    (4 * kKovaHeaderFieldBits + kKovaBlocksPerMacroblock * (18 + 61 * (32 + 16) + 2)) / 32 + 1;

// The DC codes of a macroblock's blocks (Cr, Cb, Y0 to Y3), each as (bits << 5) | length:
// its level in version 2; in version 3 the difference of its quarter level from that of
// the last block of its component, whose predictor moves on.
inline void MacroblockDcCodes(const KovaBlockLevels* ac, KovaCoderState& state,
                              const KovaCoderTables& tables,
                              std::uint32_t (&dc)[kKovaBlocksPerMacroblock]) {
    static_assert(kKovaDcEncodeLengthBits == 5 && kKovaDcBits < 32);
    if (state.version == 3) {
        auto code = [&](const std::uint32_t* byDifference, std::int32_t& predictor, int b) {
            const std::int32_t quarter = KovaDcLevel(ac[b]) >> 2;
            dc[b] = byDifference[quarter - predictor];
            predictor = quarter;
        };
        code(tables.dcChroma, state.predictor[0], 0);
        code(tables.dcChroma, state.predictor[1], 1);
        for (int b = 2; b < kKovaBlocksPerMacroblock; ++b)
            code(tables.dcLuma, state.predictor[2], b);
    } else {
        for (int b = 0; b < kKovaBlocksPerMacroblock; ++b)
            dc[b] = ((static_cast<std::uint32_t>(KovaDcLevel(ac[b])) & 0x3FFu)
                     << kKovaDcEncodeLengthBits) |
                    kKovaDcBits;
    }
}

// The position of the lowest set bit of m, which must not be 0, as a 64-bit index: the
// compiler would widen the int of std::countr_zero after each use.
inline std::int64_t LowestSetBit(std::uint64_t m) {
#if defined(__x86_64__)
    std::int64_t k;
    asm("rep bsf %1, %0" : "=r"(k) : "r"(m) : "cc"); // tzcnt where the processor has it
    return k;
#else
    return std::countr_zero(m);
#endif
}

// The sum of the counting entries of a block's AC codes, two codes a step as the writer
// takes them: fewer steps than one code a step, and the two look-ups overlap. Past the
// block's last code the second looks up nothing at position 63.
inline __attribute__((always_inline)) std::uint32_t CountAcPairs(const KovaBlockLevels& ac,
                                                                 const std::uint16_t* counts) {
    constexpr std::uint64_t kPast = std::uint64_t{1} << (kKovaBlockValues - 1);
    std::uint64_t m = ac.nonzero;
    const std::int8_t* scan = ac.scan;
    std::int64_t next = 1;
    std::uint32_t sum = 0;
    while (m) {
        const std::int64_t k1 = LowestSetBit(m);
        m &= m - 1;
        const std::int64_t k2 = LowestSetBit(m | kPast);
        m &= m - 1;
        sum += counts[scan[k1] * std::int64_t{kKovaEncodeRuns} + k1 - next] +
               counts[scan[k2] * std::int64_t{kKovaEncodeRuns} + k2 - k1 - 1];
        next = k2 + 1;
    }
    return sum;
}

// A counted macroblock with the standard escape: the sum of its codes' lengths, in any
// order.
inline void CountMacroblock(KovaBitCounter& counter, const KovaBlockLevels* ac,
                            KovaCoderState& state, const KovaCoderTables& tables) {
    if (state.version == 3) {
        std::uint32_t dc[kKovaBlocksPerMacroblock];
        MacroblockDcCodes(ac, state, tables, dc);
        std::uint32_t bits = 0;
        for (int b = 0; b < kKovaBlocksPerMacroblock; ++b)
            bits += dc[b] & ((1u << kKovaDcEncodeLengthBits) - 1);
        counter.Add(bits);
    } else {
        counter.Add(kKovaBlocksPerMacroblock * kKovaDcBits);
    }
    state.blocksCoded += kKovaBlocksPerMacroblock;
    std::uint32_t sum = 0;
    for (int b = 0; b < kKovaBlocksPerMacroblock; ++b)
        sum += CountAcPairs(ac[b], tables.counts);
    counter.Add((sum & (kKovaCountCode - 1)) + kKovaBlocksPerMacroblock * kKovaEobBits);
    state.codes += sum / kKovaCountCode + 2 * kKovaBlocksPerMacroblock;
}

// What the coder of a macroblock sums in one register, so that it goes to memory once:
// the slack of its codes in place (from bit 7), its pairs of codes and the pairs that
// were one code (past a block's end).
constexpr unsigned kPairsShift = 20;
constexpr unsigned kHalfPairsShift = 28;
static_assert(
    (kKovaBlocksPerMacroblock * kKovaLastCodedPosition * (kKovaEscapeBits + kKovaEscapeWordBits))
        << kKovaEncodeLengthBits <
    (1u << kPairsShift));
static_assert(kKovaBlocksPerMacroblock * (kKovaLastCodedPosition + 1) / 2 <
              (1u << (kHalfPairsShift - kPairsShift)));

// kInRoom: the sink has room for the worst macroblock, so its end need not be watched.
// lead is the block's DC code with the end of the block before it, if any, in front, as
// (bits << 5) | length; the block's own end of block is left to what follows.
template <class Sink, bool kInRoom>
inline __attribute__((always_inline)) void
CodeBlock(Sink& writer, const KovaBlockLevels& ac, std::uint32_t lead,
          const KovaCoderTables& tables, std::uint32_t& tally) {
    // Only a written try leaves floors, so only it sums the slack of its codes.
    constexpr bool kWritten = std::is_same_v<Sink, KovaBitWriter>;
    // A local writer whose address never escapes lives in registers.
    Sink w = writer;
    auto put = [&w](std::uint32_t value, unsigned count) {
        if constexpr (kInRoom)
            w.PutInRoom(value, count);
        else
            w.Put(value, count);
    };
    put(lead >> kKovaDcEncodeLengthBits, lead & ((1u << kKovaDcEncodeLengthBits) - 1));

    // Only the positions whose level is not zero at this scale are visited, two at a
    // time: two codes of less than 32 bits together go in one put. Where a block has an
    // odd number, the second of the last two is past its end and has no bits.
    constexpr std::uint64_t kPast = std::uint64_t{1} << (kKovaBlockValues - 1);
    constexpr std::uint32_t kSlackMask = ((2u << kKovaEncodeSlackBits) - 1)
                                         << kKovaEncodeLengthBits; // of two codes
    std::uint64_t nonzero = ac.nonzero;
    const std::int8_t* scan = ac.scan;
    const std::uint32_t* codesAt = tables.codes;
    // One code on its own, where two do not fit one put. What only an escape needs is
    // read where it is taken, so that the loop keeps no register for it.
    auto code = [&](std::uint32_t e, std::int64_t run, std::int64_t k) {
        if (e != kKovaEncodeEscape) [[likely]] {
            put(e >> kKovaEncodeCodeShift, e & kKovaEncodeLengthMask);
            if constexpr (kWritten)
                tally += e & kSlackMask;
        } else {
            put(tables.escapeCode, tables.escapeBits);
            if constexpr (kWritten)
                tally += std::uint32_t{tables.escapeSlack[run]} << kKovaEncodeLengthBits;
            const std::int32_t level =
                std::clamp(ac.levels[kKovaZigzag[k]], kKovaLevelMin, kKovaLevelMax);
            put((static_cast<std::uint32_t>(run) << 10) |
                    (static_cast<std::uint32_t>(level) & 0x3FFu),
                kKovaEscapeWordBits);
        }
    };
    // 64-bit positions and runs, which index without being widened first.
    std::int64_t next = 1; // first position of the current run
    while (nonzero) {
        const auto k1 = LowestSetBit(nonzero);
        nonzero &= nonzero - 1;
        const auto k2 = LowestSetBit(nonzero | kPast);
        nonzero &= nonzero - 1;
        const std::uint32_t e1 = codesAt[scan[k1] * std::int64_t{kKovaEncodeRuns} + k1 - next];
        const std::uint32_t e2 = codesAt[scan[k2] * std::int64_t{kKovaEncodeRuns} + k2 - k1 - 1];
        const std::uint32_t both = e1 + e2;
        // Below 32 bits together (a length field past 32 is an escape): one test.
        if ((both & (kKovaEncodeLengthMask & ~31u)) == 0) [[likely]] {
            put(((e1 >> kKovaEncodeCodeShift) << (e2 & kKovaEncodeLengthMask)) |
                    (e2 >> kKovaEncodeCodeShift),
                both & kKovaEncodeLengthMask);
            if constexpr (kWritten)
                tally += both & kSlackMask;
        } else {
            code(e1, k1 - next, k1);
            code(e2, k2 - k1 - 1, k2);
        }
        next = k2 + 1;
        tally += 1u << kPairsShift;
    }
    static_assert(kKovaBlockValues == 1 << 6);
    tally += static_cast<std::uint32_t>(next & kKovaBlockValues) << (kHalfPairsShift - 6);
    writer = w;
}

// The coder state back from the local copy, field by field: a copy of the whole would
// load it in wider pieces than it was stored in, which stalls on the stores just made.
inline void KeepState(const KovaCoderState& from, KovaCoderState& to) {
    to.blocksCoded = from.blocksCoded;
    for (int c = 0; c < 3; ++c)
        to.predictor[c] = from.predictor[c];
    to.codes = from.codes;
}

} // namespace

// The first macroblock of a frame brings the header.
template <class Sink>
std::uint32_t KovaCodeMacroblock(Sink& sink, const std::int32_t* blocks, std::uint16_t scale,
                                 KovaCoderState& state, const KovaScaledQ& luma,
                                 const KovaScaledQ& chroma, const KovaEncoderSettings& settings,
                                 const KovaCoderTables& tables) {
    if (state.blocksCoded == 0) {
        sink.Put(0, kKovaHeaderFieldBits); // code count, filled in once the frame is chosen
        sink.Put(kKovaMode, kKovaHeaderFieldBits);
        sink.Put(scale, kKovaHeaderFieldBits);
        sink.Put(state.version, kKovaHeaderFieldBits);
    }
    // The writer and the coder state as locals across the six blocks, so that they stay
    // in registers: the stores of the bitstream could otherwise be taken to change them.
    Sink w = sink;
    KovaCoderState st = state;
    // All six blocks quantised before any is coded: their quantisations are independent
    // of each other and overlap, where one block's would wait for the last one's codes.
    KovaBlockLevels ac[kKovaBlocksPerMacroblock];
    const KovaQuantRule rule{settings.quantRound, settings.quantShift};
    const KovaKernels& kernels = KovaKernelsInUse();
    for (int b = 0; b < kKovaBlocksPerMacroblock; ++b)
        KovaQuantiseBlock(kernels, blocks + b * kKovaBlockValues, b < 2 ? chroma : luma, rule,
                          ac[b]);
    if constexpr (std::is_same_v<Sink, KovaBitCounter>) {
        if (tables.escapeBits == kKovaEscapeBits) {
            CountMacroblock(w, ac, st, tables);
            sink = w;
            KeepState(st, state);
            return 0;
        }
    }
    // A block's end goes in one put with the next block's DC code (at most 18 bits).
    std::uint32_t lead[kKovaBlocksPerMacroblock];
    MacroblockDcCodes(ac, st, tables, lead);
    constexpr std::uint32_t kLengthMask = (1u << kKovaDcEncodeLengthBits) - 1;
    for (int b = 1; b < kKovaBlocksPerMacroblock; ++b)
        lead[b] +=
            (kKovaEobCode << (kKovaDcEncodeLengthBits + (lead[b] & kLengthMask))) + kKovaEobBits;
    st.blocksCoded += kKovaBlocksPerMacroblock;
    std::uint32_t tally = 0;
    if (w.HasRoom(kMacroblockWorstWords)) {
        for (int b = 0; b < kKovaBlocksPerMacroblock; ++b)
            CodeBlock<Sink, true>(w, ac[b], lead[b], tables, tally);
        w.PutInRoom(kKovaEobCode, kKovaEobBits);
    } else {
        for (int b = 0; b < kKovaBlocksPerMacroblock; ++b)
            CodeBlock<Sink, false>(w, ac[b], lead[b], tables, tally);
        w.Put(kKovaEobCode, kKovaEobBits);
    }
    // A DC and an end of block a block, and one code a level.
    st.codes += 2 * kKovaBlocksPerMacroblock +
                2 * ((tally >> kPairsShift) & ((1u << (kHalfPairsShift - kPairsShift)) - 1)) -
                (tally >> kHalfPairsShift);
    sink = w;
    KeepState(st, state);
    return (tally & ((1u << kPairsShift) - 1)) >> kKovaEncodeLengthBits;
}

template std::uint32_t KovaCodeMacroblock(KovaBitWriter&, const std::int32_t*, std::uint16_t,
                                          KovaCoderState&, const KovaScaledQ&, const KovaScaledQ&,
                                          const KovaEncoderSettings&, const KovaCoderTables&);
template std::uint32_t KovaCodeMacroblock(KovaBitCounter&, const std::int32_t*, std::uint16_t,
                                          KovaCoderState&, const KovaScaledQ&, const KovaScaledQ&,
                                          const KovaEncoderSettings&, const KovaCoderTables&);
