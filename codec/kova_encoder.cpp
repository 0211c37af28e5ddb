// The encoder half of CKovaEngine: one frame is converted and transformed once, then
// quantised and coded at each scale that the size search asks for.
#include "codec/kova_engine.h"

#include "codec/kova_encoder_settings.h"
#include "codec/kova_kernels.h"
#include "codec/kova_quantiser.h"
#include "codec/kova_rgb_to_blocks.h"
#include "codec/kova_size_search.h"
#include "codec/kova_tables.h"
#include "codec/kova_vlc_tables.h"
#include "platform/warning.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool IsEncodableVersion(std::uint8_t version) {
    return version == 2 || version == 3;
}

// Predictor of a block by its place in the macroblock: 0 Cr, 1 Cb, 2 the four Y.
inline unsigned Component(std::uint32_t blocksCoded) {
    const unsigned b = blocksCoded % kKovaBlocksPerMacroblock;
    return b < 2 ? b : 2;
}

} // namespace

// Codes tries for the size search into the engine's slots.
class CKovaEngine::TryCoder : public KovaTryCoder {
public:
    TryCoder(CKovaEngine& engine, const std::int32_t* blocks, std::uint32_t macroblocks,
             std::uint8_t version)
        : m_engine(engine), m_blocks(blocks), m_macroblocks(macroblocks), m_version(version) {}

    KovaTry CodeTry(std::uint16_t scale, unsigned slot) override {
        const std::uint32_t slotWords = m_macroblocks * (kKovaSlotBytesPerMacroblock / 4);
        std::uint32_t* start = m_engine.m_bitstream.get() + std::size_t{slot} * slotWords;
        m_engine.m_writer.Begin(start, start + slotWords);

        // The working matrices are read afresh for every try.
        const KovaWorkingTables& w = KovaWorking();
        const KovaEncoderSettings& settings = KovaCurrentEncoderSettings();
        KovaScaleQ(w.lumaQ, scale, settings, m_luma);
        KovaScaleQ(w.chromaQ, scale, settings, m_chroma);

        KovaCoderState state;
        state.version = m_version;
        for (std::uint32_t mb = 0; mb < m_macroblocks; ++mb)
            m_engine.EncodeMacroblock(m_blocks + std::size_t{mb} * kKovaMacroblockValues, scale,
                                      state, m_luma, m_chroma);
        m_engine.PutBits(m_version == 3 ? kKovaEndCodeV3 : kKovaEndCodeV2, kKovaEndCodeBits);
        m_engine.m_writer.Flush();

        KovaTry t;
        t.scale = scale;
        const std::uint64_t bits = m_engine.m_writer.BitsWritten();
        t.bits = bits > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bits);
        t.codes = state.codes;
        t.overflow = m_engine.m_writer.Overflowed();
        return t;
    }

private:
    CKovaEngine& m_engine;
    const std::int32_t* m_blocks;
    std::uint32_t m_macroblocks;
    std::uint8_t m_version;
    KovaScaledQ m_luma;
    KovaScaledQ m_chroma;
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
    KovaRgbFrameToBlocks(image, m_width, m_height, m_blocks.get());
    if (!IsEncodableVersion(m_version)) {
        ReportWarningText("Unknown version %d", int{m_version});
        if (usedScale)
            *usedScale = startScale;
        return 0;
    }
    std::uint16_t finalScale = startScale;
    std::uint32_t codes = 0;
    const std::uint32_t bytes =
        EncodeBlocksToSize(m_blocks.get(), m_width, m_height, out, budget, ratio, m_version,
                           startScale, &finalScale, &codes, reporter);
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
    const std::uint32_t blockCount = macroblocks * kKovaBlocksPerMacroblock;

    // Transform once for the whole search; the coder then reads each block in scan order.
    const KovaEncoderSettings& settings = KovaCurrentEncoderSettings();
    for (std::uint32_t i = 0; i < blockCount; ++i) {
        std::int32_t* b = blocks + std::size_t{i} * kKovaBlockValues;
        settings.forwardDct(b, b);
        std::int32_t scan[kKovaBlockValues];
        for (int k = 0; k < kKovaBlockValues; ++k)
            scan[k] = b[kKovaZigzag[k]];
        std::memcpy(b, scan, sizeof scan);
    }

    TryCoder coder(*this, blocks, macroblocks, version);
    const KovaSearchResult result = KovaFitToBudget(coder, budget, ratio, startScale, reporter);

    const std::uint32_t slotWords = macroblocks * (kKovaSlotBytesPerMacroblock / 4);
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
    if (state.blocksCoded == 0) {
        PutBits(0, kKovaHeaderFieldBits); // code count, filled in once the frame is chosen
        PutBits(kKovaMode, kKovaHeaderFieldBits);
        PutBits(scale, kKovaHeaderFieldBits);
        PutBits(state.version, kKovaHeaderFieldBits);
    }
    const KovaEncoderSettings& settings = KovaCurrentEncoderSettings();
    for (int b = 0; b < kKovaBlocksPerMacroblock; ++b)
        CodeBlock(m_writer, blocks + b * kKovaBlockValues, state, b < 2 ? chroma : luma, settings);
}

void CKovaEngine::CodeBlock(KovaBitWriter& writer, const std::int32_t* f, KovaCoderState& state,
                            const KovaScaledQ& q, const KovaEncoderSettings& s) {
    // A local writer whose address never escapes lives in registers.
    KovaBitWriter w = writer;
    // Copies of what the loop reads, which the stores of the bitstream might otherwise
    // be taken to change.
    const KovaQuantRule rule{s.quantRound, s.quantShift};
    const std::uint32_t escapeCode = s.escapeCode & (~0u >> (32 - s.escapeBits));
    const unsigned escapeBits = s.escapeBits;
    const std::int32_t dc = KovaQuantise(f[0], kKovaDcFactor, q.q[0], q.recip[0], rule);
    if (state.version == 3) {
        const unsigned c = Component(state.blocksCoded);
        const std::int32_t dq = dc >> 2;
        const std::int32_t diff = dq - state.predictor[c];
        state.predictor[c] = dq;
        const unsigned size =
            static_cast<unsigned>(std::bit_width(static_cast<unsigned>(std::abs(diff))));
        const KovaDcSizeCode& code = c == 2 ? kKovaDcSizeLuma[size] : kKovaDcSizeChroma[size];
        w.Put(code.code, code.bits);
        if (size)
            w.Put(static_cast<std::uint32_t>(diff > 0 ? diff : diff + (1 << size) - 1), size);
    } else {
        w.Put(static_cast<std::uint32_t>(dc) & 0x3FFu, kKovaDcBits);
    }
    ++state.codes;

    // Only the positions whose level is not zero at this scale are visited.
    constexpr std::uint64_t kCoded =
        ((std::uint64_t{1} << (kKovaLastCodedPosition + 1)) - 1) & ~1ull;
    const KovaKernels& kernels = KovaKernelsInUse();
    std::int32_t levels[kKovaBlockValues];
    std::uint64_t nonzero = 0;
    if (!kernels.acLevels(f, q.mul, q.mulShift, static_cast<std::int32_t>(rule.round), rule.shift,
                          levels, &nonzero)) {
        nonzero = kernels.levelMask(f, q.pos, q.neg);
        for (std::uint64_t m = nonzero & kCoded; m; m &= m - 1) {
            const int k = std::countr_zero(m);
            levels[k] = KovaQuantise(f[k], kKovaAcFactor, q.q[k], q.recip[k], rule);
            if (levels[k] == 0) // only where a threshold was held to the 32-bit range
                nonzero &= ~(std::uint64_t{1} << k);
        }
    }
    nonzero &= kCoded;
    const KovaAcEncodeTable& table = KovaAcEncodeCodes();
    int next = 1; // first position of the current run
    for (; nonzero; nonzero &= nonzero - 1) {
        const int k = std::countr_zero(nonzero);
        const std::int32_t level = levels[k];
        const int run = k - next;
        next = k + 1;
        const int magnitude = level < 0 ? -level : level;
        const KovaAcEncodeEntry& e = KovaAcEncodeCode(table, run, magnitude);
        if (e.bits) {
            w.Put(e.codeWithSign | (level < 0 ? 1u : 0u), e.bits);
        } else {
            w.Put(escapeCode, escapeBits);
            w.Put((static_cast<std::uint32_t>(run) << 10) |
                      (static_cast<std::uint32_t>(level) & 0x3FFu),
                  kKovaEscapeWordBits);
        }
        ++state.codes;
    }
    w.Put(kKovaEobCode, kKovaEobBits);
    ++state.codes;
    ++state.blocksCoded;
    writer = w;
}
