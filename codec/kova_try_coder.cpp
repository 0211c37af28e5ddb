// The size search's tries of one transformed frame: CKovaEngine's try coder and the
// fit of a frame to its budget.
#include "codec/kova_engine.h"

#include "codec/kova_encoder_settings.h"
#include "codec/kova_engine_parts.h"
#include "codec/kova_entropy_coder.h"
#include "codec/kova_quantiser.h"
#include "codec/kova_tables.h"
#include "codec/kova_try_memo.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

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
                const std::uint32_t begin = KovaPartBegin(m_macroblocks, m_parts, part);
                const std::uint32_t end = KovaPartBegin(m_macroblocks, m_parts, part + 1);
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
                    CodeRange(counter, scale, KovaPartBegin(m_macroblocks, m_parts, part),
                              KovaPartBegin(m_macroblocks, m_parts, part + 1), stopAbove, floors);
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
        if (KovaScaledQCache* cache = m_engine.m_scaledQ.get()) {
            m_luma = &cache->Scaled(w.lumaQ, scale, settings);
            m_chroma = &cache->Scaled(w.chromaQ, scale, settings);
        } else {
            KovaScaleQ(w.lumaQ, scale, settings, m_ownLuma);
            KovaScaleQ(w.chromaQ, scale, settings, m_ownChroma);
            m_luma = &m_ownLuma;
            m_chroma = &m_ownChroma;
        }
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
                const KovaScaledQ& q = c < 2 ? *m_chroma : *m_luma;
                state.predictor[c] = KovaQuantise(before[last[c] * kKovaBlockValues], kKovaDcFactor,
                                                  q.q[0], q.recip[0], rule) >>
                                     2;
            }
        }
        const KovaCoderTables tables(settings);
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
                KovaCodeMacroblock(sink, m_blocks + std::size_t{mb} * kKovaMacroblockValues, scale,
                                   state, *m_luma, *m_chroma, settings, tables);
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
    // The matrices of the try under way: the cache's, or the coder's own without one.
    const KovaScaledQ* m_luma = nullptr;
    const KovaScaledQ* m_chroma = nullptr;
    KovaScaledQ m_ownLuma;
    KovaScaledQ m_ownChroma;
    Part m_partResults[kKovaMaxParts];
};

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
    if (result.abandoned) {
        if (finalScale)
            *finalScale = startScale;
        return 0;
    }
    if (finalScale)
        *finalScale = result.chosen.scale;
    if (codeTotal)
        *codeTotal = result.chosen.codes;
    if (result.chosen.overflow) {
        // The try is incomplete; the search has already said so when it had a budget.
        if (budget == 0) {
            reporter.FrameDoesNotFit({static_cast<long>(slotWords) * 4});
        }
        return 0;
    }
    return result.chosen.bits / 8;
}
