#pragma once
// Describes an XA sound target (rate and channels) for the sound job; no file is
// opened.

#include <cstdint>

#include "media/mov_base.h"

class CXaFormat : public CMovBase {
public:
    // bits and mmioFlags are accepted for the callers' common argument list only.
    CXaFormat(const char* name, std::uint32_t sampleRate, std::uint16_t channels,
              std::uint32_t bits, std::uint32_t mmioFlags);

    std::int16_t GetChannels() override { return static_cast<std::int16_t>(m_channels); }
    std::uint32_t GetSampleRate() override { return m_sampleRate; }

private:
    std::uint32_t m_sampleRate;
    std::uint16_t m_channels;
};
