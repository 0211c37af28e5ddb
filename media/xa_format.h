#pragma once
// Describes an XA sound target (rate and channels) for the sound job; no file is
// opened.

#include <cstdint>

#include "media/mov_base.h"

class CXaFormat : public CMovBase {
public:
    // bits is accepted for the callers' common argument list only. mmioFlags say how
    // the sound job opens the file: MMIO_WRITE without MMIO_CREATE writes an existing
    // file (a temporary one) in place, any others make a new target.
    CXaFormat(const char* name, std::uint32_t sampleRate, std::uint16_t channels,
              std::uint32_t bits, std::uint32_t mmioFlags);

    std::uint32_t OpenFlags() const { return m_openFlags; }

    std::int16_t GetChannels() override { return static_cast<std::int16_t>(m_channels); }
    std::uint32_t GetSampleRate() override { return m_sampleRate; }

private:
    std::uint32_t m_sampleRate;
    std::uint16_t m_channels;
    std::uint32_t m_openFlags;
};
