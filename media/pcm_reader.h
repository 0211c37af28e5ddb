#pragma once
// Headerless 16-bit PCM: the whole file is sound, its format is given from outside.

#include <cstdint>

#include "media/sound_source.h"

class CPcmReader : public CSoundSource {
public:
    // Opens path with the given mmio flags (MMIO_ALLOCBUF for reading); the sound
    // parameters are taken as given.
    CPcmReader(const char* path, std::uint32_t samplesPerSec, std::uint16_t channels,
               std::uint16_t bitsPerSample, std::uint32_t mmioFlags);

    std::int16_t GetChannels() override { return static_cast<std::int16_t>(m_channels); }
    std::uint32_t GetSampleRate() override { return m_samplesPerSec; }
    std::int16_t GetBitsPerSample() override { return static_cast<std::int16_t>(m_bitsPerSample); }

private:
    std::uint16_t m_channels;
    std::uint16_t m_bitsPerSample;
    std::uint32_t m_samplesPerSec;
};
