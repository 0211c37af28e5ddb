// The encoder half of CKovaEngine: one frame is converted and transformed once, then
// quantised and coded at each scale that the size search asks for.
#include "codec/kova_engine.h"

#include "codec/kova_encoder_settings.h"
#include "codec/kova_fdct.h"
#include "codec/kova_kernels.h"
#include "codec/kova_quantiser.h"
#include "codec/kova_rgb_to_blocks.h"
#include "codec/kova_size_search.h"
#include "codec/kova_tables.h"
#include "codec/kova_try_memo.h"
#include "codec/kova_vlc_tables.h"
#include "codec/kova_workers.h"
#include "platform/warning.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <type_traits>

namespace {

bool IsEncodableVersion(std::uint8_t version) {
    return version == 2 || version == 3;
}

// Predictor of a block by its place in the macroblock: 0 Cr, 1 Cb, 2 the four Y.
inline unsigned Component(std::uint32_t blocksCoded) {
    const unsigned b = blocksCoded % kKovaBlocksPerMacroblock;
    return b < 2 ? b : 2;
}

// Bits a macroblock can take at most: the header, and six blocks of a DC code, 61
// escapes of the longest escape code and the end of block.
constexpr std::uint64_t kMacroblockWorstWords =
    (4 * kKovaHeaderFieldBits + kKovaBlocksPerMacroblock * (18 + 61 * (32 + 16) + 2)) / 32 + 1;

// The levels of a block at this scale (natural order, the DC's first; not yet clamped
// where the vector quantiser made them) and the scan positions of the AC levels to
// code, with the coded levels in scan order narrowed to bytes: what the coders look up
// by. A level past a byte always takes the escape, whose word is made from the full
// level, clamped.
// Position 63, never coded, holds 0, where the coders look once a block's codes are
// done: level 0 has codes of no bits, and so has every level's run 63, which no code
// takes (for a run of -1 from level 0).
struct BlockLevels {
    std::int32_t levels[kKovaBlockValues];
    alignas(32) std::int8_t scan[kKovaBlockValues];
    std::uint64_t nonzero;
};

inline void QuantiseBlock(const KovaKernels& kernels, const std::int32_t* f, const KovaScaledQ& q,
                          KovaQuantRule rule, BlockLevels& out) {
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
    out.scan[kKovaBlockValues - 1] = 0;
}

inline std::int32_t DcLevel(const BlockLevels& ac) {
    return std::clamp(ac.levels[0], kKovaLevelMin, kKovaLevelMax);
}

// The DC code of a block: its level in version 2; in version 3 the difference from the
// last block of its component, whose predictor moves on.
template <class Put>
inline __attribute__((always_inline)) void CodeDc(const Put& put, std::int32_t dc,
                                                  KovaCoderState& state) {
    if (state.version == 3) {
        const unsigned c = Component(state.blocksCoded);
        const std::int32_t dq = dc >> 2;
        const std::int32_t diff = dq - state.predictor[c];
        state.predictor[c] = dq;
        const unsigned size =
            static_cast<unsigned>(std::bit_width(static_cast<unsigned>(std::abs(diff))));
        const KovaDcSizeCode& code = c == 2 ? kKovaDcSizeLuma[size] : kKovaDcSizeChroma[size];
        put(code.code, code.bits);
        if (size)
            put(static_cast<std::uint32_t>(diff > 0 ? diff : diff + (1 << size) - 1), size);
    } else {
        put(static_cast<std::uint32_t>(dc) & 0x3FFu, kKovaDcBits);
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

// The coder's tables and the escape in force, looked up once a try.
struct CoderTables {
    explicit CoderTables(const KovaEncoderSettings& s)
        : escapeCode(s.escapeCode & (~0u >> (32 - s.escapeBits))), escapeBits(s.escapeBits) {}
    // The entry of (run, level) at codes[level * 64 + run].
    const std::uint32_t* codes = KovaAcEncodeCodes()[kKovaEncodeLevelOffset].data();
    const std::uint8_t* escapeSlack = KovaEscapeSlack().data();
    const std::uint16_t* counts = KovaAcCountAtLevelZero(KovaAcCountCodes());
    std::uint32_t escapeCode;
    unsigned escapeBits;
};

// The sum of the counting entries of kLanes blocks' AC codes, their codes looked up
// side by side: the loads of one overlap those of the others, and the loop ends once for
// all. Past a block's last code its lane looks up nothing at position 63.
template <int kLanes>
inline __attribute__((always_inline)) std::uint32_t CountAcLanes(const BlockLevels* ac,
                                                                 const std::uint16_t* counts) {
    constexpr std::uint64_t kPast = std::uint64_t{1} << (kKovaBlockValues - 1);
    static_assert(kKovaLastCodedPosition < kKovaBlockValues - 1);
    std::uint64_t m[kLanes];
    std::int64_t next[kLanes]; // first position of each lane's current run
    std::uint64_t any = 0;
    for (int i = 0; i < kLanes; ++i) {
        m[i] = ac[i].nonzero;
        next[i] = 1;
        any |= m[i];
    }
    std::uint32_t sum = 0;
    while (any) {
        any = 0;
        for (int i = 0; i < kLanes; ++i) {
            const std::int64_t k = LowestSetBit(m[i] | kPast);
            sum += counts[ac[i].scan[k] * std::int64_t{kKovaEncodeRuns} + k - next[i]];
            next[i] = k + 1;
            m[i] &= m[i] - 1;
            any |= m[i];
        }
    }
    return sum;
}

// A counted macroblock with the standard escape: the sum of its codes' lengths, in any
// order, with the DC codes still block by block for the predictors of version 3.
inline void CountMacroblock(KovaBitCounter& counter, const BlockLevels* ac, KovaCoderState& state,
                            const CoderTables& tables) {
    if (state.version == 3) {
        for (int b = 0; b < kKovaBlocksPerMacroblock; ++b) {
            CodeDc([&counter](std::uint32_t, unsigned count) { counter.Put(0, count); },
                   DcLevel(ac[b]), state);
            ++state.blocksCoded;
        }
    } else {
        counter.Add(kKovaBlocksPerMacroblock * kKovaDcBits);
        state.blocksCoded += kKovaBlocksPerMacroblock;
    }
    std::uint32_t sum = 0;
    for (int b = 0; b < kKovaBlocksPerMacroblock; b += 2)
        sum += CountAcLanes<2>(ac + b, tables.counts);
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
template <class Sink, bool kInRoom>
inline __attribute__((always_inline)) void
CodeBlock(Sink& writer, const BlockLevels& ac, KovaCoderState& state, const CoderTables& tables,
          std::uint32_t& tally) {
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
    // Copies of what the loop reads, which the stores of the bitstream might otherwise
    // be taken to change.
    const std::uint32_t escapeCode = tables.escapeCode;
    const unsigned escapeBits = tables.escapeBits;
    CodeDc(put, DcLevel(ac), state);

    // Only the positions whose level is not zero at this scale are visited, two at a
    // time: two codes of less than 32 bits together go in one put. Where a block has an
    // odd number, the second of the last two is past its end and has no bits.
    constexpr std::uint64_t kPast = std::uint64_t{1} << (kKovaBlockValues - 1);
    constexpr std::uint32_t kSlackMask = ((2u << kKovaEncodeSlackBits) - 1)
                                         << kKovaEncodeLengthBits; // of two codes
    std::uint64_t nonzero = ac.nonzero;
    const std::int8_t* scan = ac.scan;
    const std::uint32_t* codesAt = tables.codes;
    // One code on its own, where two do not fit one put.
    auto code = [&](std::uint32_t e, std::int64_t run, std::int64_t k) {
        if (e != kKovaEncodeEscape) [[likely]] {
            put(e >> kKovaEncodeCodeShift, e & kKovaEncodeLengthMask);
            if constexpr (kWritten)
                tally += e & kSlackMask;
        } else {
            put(escapeCode, escapeBits);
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
        const std::int64_t level1 = scan[k1];
        const std::int64_t level2 = scan[k2];
        const std::int64_t run1 = k1 - next;
        const std::int64_t run2 = k2 - (k1 + 1);
        next = k2 + 1;
        const std::uint32_t e1 = codesAt[level1 * kKovaEncodeRuns + run1];
        const std::uint32_t e2 = codesAt[level2 * kKovaEncodeRuns + run2];
        const std::uint32_t both = e1 + e2;
        // Below 32 bits together (a length field past 32 is an escape): one test.
        if ((both & (kKovaEncodeLengthMask & ~31u)) == 0) [[likely]] {
            put(((e1 >> kKovaEncodeCodeShift) << (e2 & kKovaEncodeLengthMask)) |
                    (e2 >> kKovaEncodeCodeShift),
                both & kKovaEncodeLengthMask);
            if constexpr (kWritten)
                tally += both & kSlackMask;
        } else {
            code(e1, run1, k1);
            code(e2, run2, k2);
        }
        tally += 1u << kPairsShift;
    }
    put(kKovaEobCode, kKovaEobBits);
    static_assert(kKovaBlockValues == 1 << 6);
    tally += static_cast<std::uint32_t>(next & kKovaBlockValues) << (kHalfPairsShift - 6);
    ++state.blocksCoded;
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

// One macroblock into the sink; the first of the frame brings the header. A written one
// returns the bits that its codes could lose at a finer scale (their slack).
template <class Sink>
std::uint32_t CodeMacroblock(Sink& sink, const std::int32_t* blocks, std::uint16_t scale,
                             KovaCoderState& state, const KovaScaledQ& luma,
                             const KovaScaledQ& chroma, const KovaEncoderSettings& settings,
                             const CoderTables& tables) {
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
    BlockLevels ac[kKovaBlocksPerMacroblock];
    const KovaQuantRule rule{settings.quantRound, settings.quantShift};
    const KovaKernels& kernels = KovaKernelsInUse();
    for (int b = 0; b < kKovaBlocksPerMacroblock; ++b)
        QuantiseBlock(kernels, blocks + b * kKovaBlockValues, b < 2 ? chroma : luma, rule, ac[b]);
    if constexpr (std::is_same_v<Sink, KovaBitCounter>) {
        if (tables.escapeBits == kKovaEscapeBits) {
            CountMacroblock(w, ac, st, tables);
            sink = w;
            KeepState(st, state);
            return 0;
        }
    }
    std::uint32_t tally = 0;
    if (w.HasRoom(kMacroblockWorstWords)) {
        for (int b = 0; b < kKovaBlocksPerMacroblock; ++b)
            CodeBlock<Sink, true>(w, ac[b], st, tables, tally);
    } else {
        for (int b = 0; b < kKovaBlocksPerMacroblock; ++b)
            CodeBlock<Sink, false>(w, ac[b], st, tables, tally);
    }
    // A DC and an end of block a block, and one code a level.
    st.codes += 2 * kKovaBlocksPerMacroblock +
                2 * ((tally >> kPairsShift) & ((1u << (kHalfPairsShift - kPairsShift)) - 1)) -
                (tally >> kHalfPairsShift);
    sink = w;
    KeepState(st, state);
    return (tally & ((1u << kPairsShift) - 1)) >> kKovaEncodeLengthBits;
}

// Transforms the blocks of macroblocks begin to end in place; converted: they are as
// the colour conversion left them.
void TransformMacroblocks(std::int32_t* blocks, std::uint32_t begin, std::uint32_t end,
                          bool converted) {
    const KovaEncoderSettings& settings = KovaCurrentEncoderSettings();
    std::int32_t* first = blocks + std::size_t{begin} * kKovaMacroblockValues;
    const std::uint32_t count = (end - begin) * kKovaBlocksPerMacroblock;
    if (settings.forwardDct == KovaForwardDct) {
        const KovaKernels& kernels = KovaKernelsInUse();
        (converted ? kernels.forwardDctConverted : kernels.forwardDctBlocks)(first, count);
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::int32_t* b = first + std::size_t{i} * kKovaBlockValues;
        settings.forwardDct(b, b);
    }
}

// How far ahead of the colour conversion the lines of a macroblock are asked for.
constexpr std::uint32_t kMacroblocksAhead = 2;

// Macroblocks a part of a frame's work should have at least, for the threads to pay.
constexpr std::uint32_t kMinMacroblocksPerPart = 8;
constexpr unsigned kPartsPerThread = 6;

// Part `part` of `parts` near-equal ranges of `count` macroblocks.
std::uint32_t PartBegin(std::uint32_t count, unsigned parts, unsigned part) {
    return static_cast<std::uint32_t>(std::uint64_t{count} * part / parts);
}

} // namespace

unsigned CKovaEngine::Threads() const {
    return m_threads == 0 ? KovaDefaultThreads() : m_threads;
}

bool CKovaEngine::CanEncode() const {
    const std::uint32_t macroblocks = Macroblocks();
    return m_inputKind == 0 && IsEncodableVersion(m_version) && macroblocks != 0 && m_blocks &&
           m_bitstream &&
           std::uint64_t{macroblocks} * kKovaBufferBytesPerMacroblock <= m_bufferSize;
}

std::uint32_t* CKovaEngine::AdoptEncoded(const std::uint32_t* words, std::uint32_t bytes) {
    if (!m_bitstream || bytes > m_bufferSize)
        return nullptr;
    std::memcpy(m_bitstream.get(), words, bytes);
    return m_bitstream.get();
}

unsigned CKovaEngine::Parts(std::uint32_t macroblocks) {
    const unsigned threads = Threads();
    // A few parts a thread, so that a thread that starts late or is held up by the
    // machine leaves the others less to wait for.
    const unsigned parts =
        std::min<std::uint32_t>({threads * kPartsPerThread, macroblocks / kMinMacroblocksPerPart,
                                 std::uint32_t{kKovaMaxParts}});
    if (threads <= 1 || parts <= 1)
        return 1;
    if (!m_workers || m_workers->Threads() != threads)
        m_workers = std::make_unique<KovaWorkers>(threads - 1);
    return parts;
}

template <class Part> void CKovaEngine::RunParts(unsigned parts, const Part& part) {
    if (parts <= 1) {
        part(0u);
        return;
    }
    m_workers->Run(
        parts, [](void* context, unsigned i) { (*static_cast<const Part*>(context))(i); },
        const_cast<Part*>(&part));
}

// Codes tries for the size search into the engine's slots, or only counts their bits.
// With several parts, each codes a range of macroblocks on its own thread from the DC
// predictors that the range starts with, and the ranges are joined bit for bit.
class CKovaEngine::TryCoder : public KovaTryCoder {
public:
    TryCoder(CKovaEngine& engine, const std::int32_t* blocks, std::uint32_t macroblocks,
             std::uint8_t version, unsigned parts)
        : m_engine(engine), m_blocks(blocks), m_macroblocks(macroblocks), m_version(version),
          m_parts(parts),
          m_floors(macroblocks <= engine.m_floorCapacity ? engine.m_macroblockFloors.get()
                                                         : nullptr) {}

    KovaTry CodeTry(std::uint16_t scale, unsigned slot) override {
        const std::uint32_t slotWords = SlotWords();
        std::uint32_t* start = m_engine.m_bitstream.get() + std::size_t{slot} * slotWords;
        KovaBitWriter& w = m_engine.m_writer;
        w.Begin(start, start + slotWords);
        KovaTry t;
        t.scale = scale;
        ScaleQ(scale);
        m_floorScale = 0; // the floors are being replaced
        const bool floors = m_floors && FloorsHold();
        if (m_parts <= 1) {
            t.codes = CodeRange(w, scale, 0, m_macroblocks, ~std::uint64_t{0}, floors).codes;
        } else {
            // Each range into its share of a scratch area of the slot's size. A range
            // that outgrows its share is rare (a frame near the slot's size); the try is
            // then coded again in one piece.
            std::uint32_t* scratch = m_engine.m_partWords.get();
            m_engine.RunParts(m_parts, [&](unsigned part) {
                const std::uint32_t begin = PartBegin(m_macroblocks, m_parts, part);
                const std::uint32_t end = PartBegin(m_macroblocks, m_parts, part + 1);
                // The writer on this thread's own stack while it codes: the coder stores
                // its state after every block, which would otherwise take the cache
                // line of the results from the other threads each time.
                KovaBitWriter writer;
                writer.Begin(scratch + std::size_t{begin} * kSlotWordsPerMacroblock,
                             scratch + std::size_t{end} * kSlotWordsPerMacroblock);
                const std::uint32_t codes =
                    CodeRange(writer, scale, begin, end, ~std::uint64_t{0}, floors).codes;
                Part& p = m_partResults[part];
                p.writer = writer;
                p.codes = codes;
            });
            bool outgrown = false;
            for (unsigned part = 0; part < m_parts; ++part)
                outgrown = outgrown || m_partResults[part].writer.Overflowed();
            if (outgrown) {
                t.codes = CodeRange(w, scale, 0, m_macroblocks, ~std::uint64_t{0}, floors).codes;
            } else {
                for (unsigned part = 0; part < m_parts; ++part) {
                    w.Append(m_partResults[part].writer);
                    t.codes += m_partResults[part].codes;
                }
            }
        }
        if (floors) {
            m_floorTotal = 0;
            for (std::uint32_t mb = 0; mb < m_macroblocks; ++mb)
                m_floorTotal += m_floors[mb];
            m_floorScale = scale;
        }
        w.Put(m_version == 3 ? kKovaEndCodeV3 : kKovaEndCodeV2, kKovaEndCodeBits);
        w.Flush();
        t.bits = Bits(w.BitsWritten());
        t.overflow = w.Overflowed();
        return t;
    }

    KovaTry CountTry(std::uint16_t scale, unsigned, std::uint64_t stopAbove) override {
        KovaTry t;
        t.scale = scale;
        ScaleQ(scale);
        const bool floors = m_floorScale > scale && FloorsHold();
        std::uint64_t counted = 0;
        if (m_parts <= 1) {
            KovaBitCounter counter;
            const RangeCount range = CodeRange(counter, scale, 0, m_macroblocks, stopAbove, floors);
            t.codes = range.codes;
            counted = std::max(counter.BitsWritten(), range.atLeast);
        } else {
            // A range past the limit means a frame past it.
            m_engine.RunParts(m_parts, [&](unsigned part) {
                Part& p = m_partResults[part];
                KovaBitCounter counter;
                const RangeCount range =
                    CodeRange(counter, scale, PartBegin(m_macroblocks, m_parts, part),
                              PartBegin(m_macroblocks, m_parts, part + 1), stopAbove, floors);
                p.codes = range.codes;
                p.bits = std::max(counter.BitsWritten(), range.atLeast);
            });
            for (unsigned part = 0; part < m_parts; ++part) {
                counted += m_partResults[part].bits;
                t.codes += m_partResults[part].codes;
            }
        }
        const std::uint64_t bits = (counted + kKovaEndCodeBits + 31) / 32 * 32;
        t.bits = Bits(bits);
        t.overflow = bits > std::uint64_t{SlotWords()} * 32;
        t.written = false;
        return t;
    }

private:
    // A cache line each, so that the threads that fill them do not share lines.
    struct alignas(64) Part {
        KovaBitWriter writer;
        std::uint64_t bits = 0;
        std::uint32_t codes = 0;
    };

    static constexpr std::uint32_t kSlotWordsPerMacroblock = kKovaSlotBytesPerMacroblock / 4;
    std::uint32_t SlotWords() const { return m_macroblocks * kSlotWordsPerMacroblock; }

    static std::uint32_t Bits(std::uint64_t bits) {
        return bits > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bits);
    }

    const KovaWorkingTables& Working() const {
        return m_engine.m_tables ? *m_engine.m_tables : KovaWorking();
    }

    // Whether floors can be left and used: levels grow toward a finer scale, and a zero
    // coefficient stays zero, only with a rounding within 0 to 2^shift - 1; the slack of
    // the codes holds for the standard escape. Floors are held with the matrices and the
    // rounding that the try which left them had: those can change from one try to the next.
    bool FloorsHold() {
        const KovaEncoderSettings& s = KovaCurrentEncoderSettings();
        if (!(s.quantShift < 31 && s.quantRound >= 0 &&
              s.quantRound < (std::int32_t{1} << s.quantShift) && s.escapeBits == kKovaEscapeBits))
            return false;
        const KovaWorkingTables& w = Working();
        static_assert(sizeof m_floorLumaQ == sizeof w.lumaQ &&
                      sizeof m_floorChromaQ == sizeof w.chromaQ);
        if (m_floorScale == 0) {
            std::memcpy(m_floorLumaQ, w.lumaQ, sizeof m_floorLumaQ);
            std::memcpy(m_floorChromaQ, w.chromaQ, sizeof m_floorChromaQ);
            m_floorRule = {s.quantRound, s.quantShift};
            return true;
        }
        return std::memcmp(m_floorLumaQ, w.lumaQ, sizeof m_floorLumaQ) == 0 &&
               std::memcmp(m_floorChromaQ, w.chromaQ, sizeof m_floorChromaQ) == 0 &&
               m_floorRule.round == s.quantRound && m_floorRule.shift == s.quantShift;
    }

    // The working matrices are read afresh for every try.
    void ScaleQ(std::uint16_t scale) {
        const KovaWorkingTables& w = Working();
        const KovaEncoderSettings& settings = KovaCurrentEncoderSettings();
        KovaScaleQ(w.lumaQ, scale, settings, m_luma);
        KovaScaleQ(w.chromaQ, scale, settings, m_chroma);
    }

    struct RangeCount {
        std::uint32_t codes = 0;
        // Where the range was ended early by the floors: bits past stopAbove that the
        // whole try takes at least.
        std::uint64_t atLeast = 0;
    };

    // Macroblocks begin to end into the sink, the first of the frame with the header; a
    // try that is sure to pass stopAbove bits ends early. A written try leaves the floors
    // of its macroblocks, by which a counted try of a finer scale learns soon that it
    // will not fit: its macroblocks counted so far and the floors of the others are
    // already too many.
    template <class Sink>
    RangeCount CodeRange(Sink& sink, std::uint16_t scale, std::uint32_t begin, std::uint32_t end,
                         std::uint64_t stopAbove, bool floors) const {
        constexpr bool kWritten = std::is_same_v<Sink, KovaBitWriter>;
        RangeCount result;
        const KovaEncoderSettings& settings = KovaCurrentEncoderSettings();
        KovaCoderState state;
        state.version = m_version;
        state.blocksCoded = begin * kKovaBlocksPerMacroblock;
        if (begin > 0) {
            // The predictors after the macroblock before the range. The DC is quantised
            // without the scale, so they are the same at every scale.
            const KovaQuantRule rule{settings.quantRound, settings.quantShift};
            const std::int32_t* before = m_blocks + std::size_t{begin - 1} * kKovaMacroblockValues;
            const int last[3] = {0, 1, kKovaBlocksPerMacroblock - 1}; // Cr, Cb, Y3
            for (int c = 0; c < 3; ++c) {
                const KovaScaledQ& q = c < 2 ? m_chroma : m_luma;
                state.predictor[c] = KovaQuantise(before[last[c] * kKovaBlockValues], kKovaDcFactor,
                                                  q.q[0], q.recip[0], rule) >>
                                     2;
            }
        }
        const CoderTables tables(settings);
        const bool bounded = !kWritten && floors;
        std::uint64_t rest = 0; // the floors of the macroblocks not yet counted
        if (bounded) {
            rest = m_floorTotal;
            for (std::uint32_t mb = 0; mb < begin; ++mb)
                rest -= m_floors[mb];
        }
        for (std::uint32_t mb = begin; mb < end; ++mb) {
            const std::uint64_t before = sink.BitsWritten();
            const std::uint32_t slack =
                CodeMacroblock(sink, m_blocks + std::size_t{mb} * kKovaMacroblockValues, scale,
                               state, m_luma, m_chroma, settings, tables);
            const std::uint64_t after = sink.BitsWritten();
            if constexpr (kWritten) {
                if (floors)
                    m_floors[mb] = static_cast<std::uint32_t>(after - before - slack);
            }
            if (after > stopAbove)
                break;
            if (bounded) {
                rest -= m_floors[mb];
                if (after + rest > stopAbove) {
                    result.atLeast = after + rest;
                    break;
                }
            }
        }
        result.codes = state.codes;
        return result;
    }

    CKovaEngine& m_engine;
    const std::int32_t* m_blocks;
    std::uint32_t m_macroblocks;
    std::uint8_t m_version;
    unsigned m_parts;
    std::uint32_t* m_floors; // null: no room for them
    std::int32_t m_floorLumaQ[kKovaBlockValues];
    std::int32_t m_floorChromaQ[kKovaBlockValues];
    KovaQuantRule m_floorRule{};
    std::uint16_t m_floorScale = 0; // of the floors held; 0: none
    std::uint64_t m_floorTotal = 0;
    KovaScaledQ m_luma;
    KovaScaledQ m_chroma;
    Part m_partResults[kKovaMaxParts];
};

std::uint32_t CKovaEngine::EncodeFrame(const std::uint8_t* image, std::uint32_t** out,
                                       std::uint32_t budget, double ratio, std::uint16_t startScale,
                                       std::uint16_t* usedScale, KovaSearchReporter& reporter) {
    if (m_inputKind != 0) {
        ReportWarning("unknown Format\n");
        return 0;
    }
    // Refuse rather than write into missing or too small buffers, or code an empty frame.
    const std::uint32_t macroblocks = Macroblocks();
    if (!image || !out || macroblocks == 0 || !m_blocks || !m_bitstream ||
        std::uint64_t{macroblocks} * kKovaBufferBytesPerMacroblock > m_bufferSize) {
        ReportWarning("The KOVA encoder is not set up for this frame.");
        return 0;
    }
    // Converted and transformed at once, in ranges of macroblocks on the threads, the
    // same ranges as those of the tries, so that a thread finds the blocks it codes in
    // its own cache. Each macroblock is transformed while it is still in the cache.
    const unsigned parts = Parts(macroblocks);
    const std::uint32_t rows = KovaMacroblocksAlong(m_height);
    std::int32_t* blocks = m_blocks.get();
    RunParts(parts, [&](unsigned part) {
        const std::uint32_t begin = PartBegin(macroblocks, parts, part);
        const std::uint32_t end = PartBegin(macroblocks, parts, part + 1);
        for (std::uint32_t mb = begin; mb < end; ++mb) {
            const std::uint32_t row = mb % rows, column = mb / rows;
            // The lines of a macroblock still to come are asked for now, so that they are
            // in the cache when it comes: a new frame comes from memory.
            const std::uint32_t ahead = mb + kMacroblocksAhead;
            if (ahead < end && m_width >= kKovaMacroblockSize) {
                const std::size_t stride = std::size_t{m_width} * 3;
                const std::uint32_t top = (ahead % rows) * kKovaMacroblockSize;
                // Lines below the frame are its last line again, asked for once.
                const std::uint32_t lines =
                    std::min<std::uint32_t>(kKovaMacroblockSize, m_height - top);
                const std::uint8_t* p = image + top * stride +
                                        std::size_t{KovaMacroblockLeft(ahead / rows, m_width)} * 3;
                for (std::uint32_t line = 0; line < lines; ++line, p += stride) {
                    __builtin_prefetch(p);
                    __builtin_prefetch(p + kKovaMacroblockSize * 3 - 1);
                }
            }
            KovaRgbToMacroblock(image, m_width, m_height, static_cast<std::uint16_t>(row),
                                static_cast<std::uint16_t>(column),
                                blocks + std::size_t{mb} * kKovaMacroblockValues);
            TransformMacroblocks(blocks, mb, mb + 1, true);
        }
    });
    if (!IsEncodableVersion(m_version)) {
        ReportWarningText("Unknown version %d", int{m_version});
        if (usedScale)
            *usedScale = startScale;
        return 0;
    }
    std::uint16_t finalScale = startScale;
    std::uint32_t codes = 0;
    const std::uint32_t bytes =
        FitTransformed(blocks, macroblocks, parts, out, budget, ratio, m_version, startScale,
                       &finalScale, &codes, reporter);
    if (bytes > 4) {
        (*out)[0] = (std::uint32_t{KovaCodeCountField(codes)} << 16) | ((*out)[0] & 0xFFFFu);
        SwapHalfwords(*out, bytes / 4);
    }
    if (usedScale)
        *usedScale = finalScale;
    return bytes;
}

std::uint32_t CKovaEngine::EncodeBlocksToSize(std::int32_t* blocks, std::uint16_t width,
                                              std::uint16_t height, std::uint32_t** out,
                                              std::uint32_t budget, double ratio,
                                              std::uint8_t version, std::uint16_t startScale,
                                              std::uint16_t* finalScale, std::uint32_t* codeTotal,
                                              KovaSearchReporter& reporter) {
    const std::uint32_t macroblocks = KovaMacroblocksAlong(width) * KovaMacroblocksAlong(height);
    if (!blocks || !out || macroblocks == 0 || !m_bitstream ||
        std::uint64_t{macroblocks} * kKovaBufferBytesPerMacroblock > m_bufferSize) {
        ReportWarning("The KOVA encoder is not set up for this frame.");
        return 0;
    }
    // Transform once for the whole search.
    TransformMacroblocks(blocks, 0, macroblocks, false);
    return FitTransformed(blocks, macroblocks, Parts(macroblocks), out, budget, ratio, version,
                          startScale, finalScale, codeTotal, reporter);
}

std::uint32_t CKovaEngine::FitTransformed(const std::int32_t* blocks, std::uint32_t macroblocks,
                                          unsigned parts, std::uint32_t** out, std::uint32_t budget,
                                          double ratio, std::uint8_t version,
                                          std::uint16_t startScale, std::uint16_t* finalScale,
                                          std::uint32_t* codeTotal, KovaSearchReporter& reporter) {
    const std::uint32_t slotWords = macroblocks * (kKovaSlotBytesPerMacroblock / 4);
    if (parts > 1 && !m_partWords)
        m_partWords.reset(new (std::nothrow) std::uint32_t[slotWords]);
    if (!m_partWords)
        parts = 1;
    TryCoder coder(*this, blocks, macroblocks, version, parts);
    KovaSearchResult result;
    if (m_memo) {
        KovaMemoTryCoder memo(coder, *m_memo, m_bitstream.get(), slotWords);
        result = KovaFitToBudget(memo, budget, ratio, startScale, reporter);
    } else {
        result = KovaFitToBudget(coder, budget, ratio, startScale, reporter);
    }

    *out = m_bitstream.get() + std::size_t{result.slot} * slotWords;
    if (finalScale)
        *finalScale = result.chosen.scale;
    if (codeTotal)
        *codeTotal = result.chosen.codes;
    if (result.chosen.overflow) {
        // The try is incomplete; the search has already said so when it had a budget.
        if (budget == 0) {
            reporter.FrameDoesNotFit(KovaDoesNotFitText(static_cast<long>(slotWords) * 4));
        }
        return 0;
    }
    return result.chosen.bits / 8;
}

void CKovaEngine::EncodeMacroblock(const std::int32_t* blocks, std::uint16_t scale,
                                   KovaCoderState& state, const KovaScaledQ& luma,
                                   const KovaScaledQ& chroma) {
    const KovaEncoderSettings& settings = KovaCurrentEncoderSettings();
    CodeMacroblock(m_writer, blocks, scale, state, luma, chroma, settings, CoderTables(settings));
}
