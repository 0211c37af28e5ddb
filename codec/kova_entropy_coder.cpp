#include "codec/kova_entropy_coder.h"

#include "codec/kova_kernels.h"
#include "codec/kova_quantiser.h"

#include <algorithm>
#include <type_traits>

namespace {

// Bits a macroblock can take at most: the header, and six blocks of a DC code, 61
// escapes of the longest escape code and the end of block.
constexpr std::uint64_t kMacroblockWorstWords =
    (4 * kKovaHeaderFieldBits + kKovaBlocksPerMacroblock * (18 + 61 * (32 + 16) + 2)) / 32 + 1;

// The slots of a macroblock's tokens filled: each block's DC code (with the end of the
// block before it, but for the first) and the last end of block. The DC code is its level
// in version 2; in version 3 the difference of its quarter level from that of the last
// block of its component, whose predictor moves on.
inline void FillSlots(KovaMacroblockTokens& t, KovaCoderState& state) {
    static_assert(kKovaBlocksPerMacroblock == 6 && KovaMacroblockTokens::kSlots == 7);
    if (state.version == 3) {
        auto code = [&](int base, std::int32_t& predictor, int b) {
            const std::int32_t quarter = t.dc[b] >> 2;
            t.token[t.slot[b]] =
                static_cast<std::int16_t>(base + kKovaDcDifferenceOffset + quarter - predictor);
            predictor = quarter;
        };
        code(kKovaTokenDcChroma, state.predictor[0], 0);
        code(kKovaTokenEobDcChroma, state.predictor[1], 1);
        for (int b = 2; b < kKovaBlocksPerMacroblock; ++b)
            code(kKovaTokenEobDcLuma, state.predictor[2], b);
    } else {
        for (int b = 0; b < kKovaBlocksPerMacroblock; ++b)
            t.token[t.slot[b]] = static_cast<std::int16_t>(
                (b ? kKovaTokenEobDcV2 : kKovaTokenDcV2) + (t.dc[b] & 0x3FF));
    }
    t.token[t.slot[kKovaBlocksPerMacroblock]] = kKovaTokenEob;
}

// A counted macroblock with the standard escape: the sum of its codes' lengths, which the
// counting entries of the AC codes carry with one code each, in any order.
inline void CountMacroblock(KovaBitCounter& counter, const KovaMacroblockTokens& t,
                            KovaCoderState& state, const std::uint16_t* counts) {
    std::uint32_t sum[2] = {0, 0};
    // Four a step, the count rounded up with codes of no bits (see KovaCodeMacroblock).
    for (std::size_t i = 0; i < t.count; i += 4) {
        // Token by token: vectorised, the loop would read the tokens in wide loads, which
        // wait for the narrow stores of the slots just filled.
        asm("" : "+r"(i));
        sum[0] += counts[t.token[i]] + counts[t.token[i + 2]];
        sum[1] += counts[t.token[i + 1]] + counts[t.token[i + 3]];
    }
    const std::uint32_t total = sum[0] + sum[1];
    counter.Add(total & (kKovaCountCode - 1));
    state.codes += total / kKovaCountCode + 2 * kKovaBlocksPerMacroblock;
}

// The tokens into the sink, two codes a put where they fit 32 bits together: a code of
// no bits (level 0) stands in where a block's or the macroblock's codes are odd. kInRoom:
// the sink has room for the worst macroblock, so its end need not be watched. Returns the
// slack of the codes (from bit kKovaEncodeLengthBits) where the sink is a writer.
template <class Sink, bool kInRoom>
inline std::uint32_t CodeTokens(Sink& writer, const KovaMacroblockTokens& t,
                                const KovaCoderTables& tables) {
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
    constexpr std::uint32_t kSlackMask = ((2u << kKovaEncodeSlackBits) - 1)
                                         << kKovaEncodeLengthBits; // of two codes
    const std::uint32_t* codes = tables.codes;
    const std::int16_t* exact = t.exact;
    std::uint32_t tally = 0;
    // One code on its own, where two do not fit one put. What only an escape needs is
    // read where it is taken, so that the loop keeps no register for it.
    auto code = [&](std::uint32_t e, std::int32_t token) {
        if (e != kKovaEncodeEscape) [[likely]] {
            put(e >> kKovaEncodeCodeShift, e & kKovaEncodeLengthMask);
            if constexpr (kWritten)
                tally += e & kSlackMask;
        } else {
            const std::uint32_t run = static_cast<std::uint32_t>(token) & (kKovaEncodeRuns - 1);
            std::int32_t level = token >> 6; // arithmetic: the level's sign
            static_assert(kKovaEncodeRuns == 1 << 6);
            if (level == kKovaTokenLevels - 1 || level == -kKovaTokenLevels)
                level = *exact++;
            put(tables.escapeCode, tables.escapeBits);
            if constexpr (kWritten)
                tally += std::uint32_t{tables.escapeSlack[run]} << kKovaEncodeLengthBits;
            put((run << 10) | (static_cast<std::uint32_t>(level) & 0x3FFu), kKovaEscapeWordBits);
        }
    };
    auto pair = [&](const std::int16_t* token) {
        const std::uint32_t e1 = codes[token[0]];
        const std::uint32_t e2 = codes[token[1]];
        const std::uint32_t both = e1 + e2;
        // Below 32 bits together (a length field past 32 is an escape): one test.
        if ((both & (kKovaEncodeLengthMask & ~31u)) == 0) [[likely]] {
            put(((e1 >> kKovaEncodeCodeShift) << (e2 & kKovaEncodeLengthMask)) |
                    (e2 >> kKovaEncodeCodeShift),
                both & kKovaEncodeLengthMask);
            if constexpr (kWritten)
                tally += both & kSlackMask;
        } else {
            code(e1, token[0]);
            code(e2, token[1]);
        }
    };
    // Two pairs a step, the count rounded up with codes of no bits (see KovaCodeMacroblock).
    const std::int16_t* token = t.token;
    const std::int16_t* const end = token + (t.count + 3) / 4 * 4;
    for (; token != end; token += 4) {
        pair(token);
        pair(token + 2);
    }
    writer = w;
    return tally >> kKovaEncodeLengthBits;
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
    // The writer and the coder state as locals, so that they stay in registers: the
    // stores of the bitstream could otherwise be taken to change them.
    Sink w = sink;
    KovaCoderState st = state;
    KovaMacroblockTokens t;
    KovaQuantiseMacroblock(KovaKernelsInUse(), blocks, luma, chroma,
                           {settings.quantRound, settings.quantShift}, t);
    FillSlots(t, st);
    t.token[t.count] = t.token[t.count + 1] = 0; // for CodeTokens's steps of four
    st.blocksCoded += kKovaBlocksPerMacroblock;
    std::uint32_t slack = 0;
    if constexpr (std::is_same_v<Sink, KovaBitCounter>) {
        if (tables.escapeBits == kKovaEscapeBits) {
            CountMacroblock(w, t, st, tables.counts);
            sink = w;
            KeepState(st, state);
            return 0;
        }
    }
    slack = w.HasRoom(kMacroblockWorstWords) ? CodeTokens<Sink, true>(w, t, tables)
                                             : CodeTokens<Sink, false>(w, t, tables);
    // A DC and an end of block a block, and one code a level.
    st.codes += 2 * kKovaBlocksPerMacroblock + t.acCodes;
    sink = w;
    KeepState(st, state);
    return slack;
}

template std::uint32_t KovaCodeMacroblock(KovaBitWriter&, const std::int32_t*, std::uint16_t,
                                          KovaCoderState&, const KovaScaledQ&, const KovaScaledQ&,
                                          const KovaEncoderSettings&, const KovaCoderTables&);
template std::uint32_t KovaCodeMacroblock(KovaBitCounter&, const std::int32_t*, std::uint16_t,
                                          KovaCoderState&, const KovaScaledQ&, const KovaScaledQ&,
                                          const KovaEncoderSettings&, const KovaCoderTables&);
