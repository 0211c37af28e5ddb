// The encoder half of CKovaEngine: one frame is converted and transformed once, then
// quantised and coded at each scale that the size search asks for (kova_try_coder.cpp).
#include "codec/kova_engine.h"

#include "codec/kova_encoder_settings.h"
#include "codec/kova_engine_parts.h"
#include "codec/kova_entropy_coder.h"
#include "codec/kova_rgb_to_blocks.h"
#include "codec/kova_transform.h"
#include "codec/kova_workers.h"
#include "platform/warning.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

bool IsEncodableVersion(std::uint8_t version) {
    return version == 2 || version == 3;
}

// Macroblocks a part of a frame's work should have at least, for the threads to pay.
constexpr std::uint32_t kMinMacroblocksPerPart = 8;
constexpr unsigned kPartsPerThread = 6;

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

std::uint32_t CKovaEngine::EncodeFrame(FramePixels image, std::uint32_t** out, std::uint32_t budget,
                                       double ratio, std::uint16_t startScale,
                                       std::uint16_t* usedScale, KovaSearchReporter& reporter,
                                       std::uint64_t frameKey) {
    if (m_inputKind != 0) {
        ReportWarning("unknown Format\n");
        return 0;
    }
    // Refuse rather than write into missing or too small buffers, or code an empty frame.
    const std::uint32_t macroblocks = Macroblocks();
    if (!image.data || !out || macroblocks == 0 || !m_blocks || !m_bitstream ||
        std::uint64_t{macroblocks} * kKovaBufferBytesPerMacroblock > m_bufferSize) {
        ReportWarning("The KOVA encoder is not set up for this frame.");
        return 0;
    }
    // Converted and transformed at once, in ranges of macroblocks on the threads, the
    // same ranges as those of the tries, so that a thread finds the blocks it codes in
    // its own cache. Each macroblock is transformed while it is still in the cache.
    const unsigned parts = Parts(macroblocks);
    std::int32_t* blocks = m_blocks.get();
    const HeldFrame frame{frameKey, image, KovaCurrentEncoderSettings().forwardDct};
    const bool held = frameKey != 0 && m_held.key == frameKey && m_held.image.data == image.data &&
                      m_held.image.layout == image.layout && m_held.transform == frame.transform;
    if (!held) {
        m_held = {};
        RunParts(parts, [&](unsigned part) {
            KovaRgbToTransformedRange(image, m_width, m_height,
                                      KovaPartBegin(macroblocks, parts, part),
                                      KovaPartBegin(macroblocks, parts, part + 1), blocks);
        });
        m_held = frame;
    }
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
    KovaTransformMacroblocks(blocks, 0, macroblocks, false);
    return FitTransformed(blocks, macroblocks, Parts(macroblocks), out, budget, ratio, version,
                          startScale, finalScale, codeTotal, reporter);
}

void CKovaEngine::EncodeMacroblock(const std::int32_t* blocks, std::uint16_t scale,
                                   KovaCoderState& state, const KovaScaledQ& luma,
                                   const KovaScaledQ& chroma) {
    const KovaEncoderSettings& settings = KovaCurrentEncoderSettings();
    KovaCodeMacroblock(m_writer, blocks, scale, state, luma, chroma, settings,
                       KovaCoderTables(settings));
}