/*
 * Prepares an engine for one frame size. Init drops the old buffers, checks the size and allocates
 * anew; m_bufferSize turns non-zero only once both main buffers exist, and the encoder measures
 * each frame against it. SetSize changes the dimensions but no buffer, so a frame to encode must
 * still fit what the last Init allocated.
 */
#include "codec/kova_engine.h"

#include "codec/kova_quantiser.h"
#include "codec/kova_workers.h"
#include "platform/reader_limits.h"
#include "platform/warning.h"

#include <cstdio>
#include <new>

namespace {
// Largest frame whose macroblock counts fit 16 bits and whose buffers fit 32 bits.
constexpr std::uint32_t kMaxSide = kMaxFrameSide - (kKovaMacroblockSize - 1);
} // namespace

CKovaEngine::CKovaEngine(std::uint32_t inputKind, std::uint16_t width, std::uint16_t height,
                         std::uint8_t version, bool notReady)
    : m_inputKind(inputKind), m_width(width), m_height(height), m_version(version),
      m_notReady(notReady ? 1 : 0) {}

// Defined here because the unique_ptr members need the complete worker and matrix cache types,
// which the header only declares.
CKovaEngine::CKovaEngine() = default;
CKovaEngine::~CKovaEngine() = default;

std::uint32_t CKovaEngine::Macroblocks() const {
    return KovaMacroblocksAlong(m_width) * KovaMacroblocksAlong(m_height);
}

bool CKovaEngine::Init(std::uint32_t inputKind, std::uint16_t width, std::uint16_t height,
                       std::uint8_t version, std::uint32_t /*reserved1*/,
                       std::uint32_t /*reserved2*/) {
    m_inputKind = inputKind;
    m_width = width;
    m_height = height;
    m_version = version;
    m_notReady = 0;

    // Buffers of another size are of no further use.
    m_held = {};
    m_blocks.reset();
    m_bitstream.reset();
    m_partWords.reset();
    m_macroblockFloors.reset();
    m_floorCapacity = 0;
    m_bufferSize = 0;

    // Widened before the multiplication, so an oversized frame fails the test below instead of
    // wrapping to a small size.
    const std::uint64_t size = std::uint64_t{Macroblocks()} * kKovaBufferBytesPerMacroblock;
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        size > kMaxFrameBytes) {
        ReportWarningText("Cannot encode a frame of %u x %u pixels.", unsigned{width},
                          unsigned{height});
        m_notReady = 1;
        return false;
    }

    m_blocks.reset(new (std::nothrow) std::int32_t[size / sizeof(std::int32_t)]);
    if (!m_blocks) {
        ReportWarning("Not enough memory.(Block buffer)");
        m_notReady = 1;
    }
    m_bitstream.reset(new (std::nothrow) std::uint32_t[size / sizeof(std::uint32_t)]);
    if (!m_bitstream) {
        ReportWarning("Not enough memory.(bs buffer)");
        m_notReady = 1;
    }
    // One buffer is no use without the other, so a single failure frees both.
    if (m_notReady) {
        m_blocks.reset();
        m_bitstream.reset();
        return false;
    }
    m_bufferSize = static_cast<std::uint32_t>(size);
    // With the buffers, so that no frame allocates; without it the encoder does the same
    // work less quickly.
    m_macroblockFloors.reset(new (std::nothrow) std::uint32_t[Macroblocks()]);
    m_floorCapacity = m_macroblockFloors ? Macroblocks() : 0;
    // Kept from one Init to the next; if it cannot be allocated, Init still succeeds.
    if (!m_scaledQ)
        m_scaledQ.reset(new (std::nothrow) KovaScaledQCache);
    return true;
}

// The held key must go: EncodeFrame's match compares no dimensions, so a reused key would
// otherwise skip the transform at the new size.
void CKovaEngine::SetSize(std::uint16_t width, std::uint16_t height) {
    m_held = {};
    m_width = width;
    m_height = height;
    m_notReady = 0;
}
