#pragma once
// 16-bit PCM sound from a RIFF WAVE file.

#include <cstdint>

#include "media/sound_source.h"

// The "fmt " chunk as far as it is read (at most its first 18 bytes).
struct WAVEFORMATEX {
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;
};

inline constexpr std::uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr std::uint32_t kWaveFormatRecordBytes = 18;

// The record from its little-endian bytes (all 18; the caller zero-fills what a
// shorter chunk lacks).
WAVEFORMATEX LoadWaveFormat(const std::uint8_t* bytes);

class CWavReader : public CSoundSource {
public:
    // Opens path with the given mmio flags (MMIO_ALLOCBUF for reading) and walks the
    // header to the first sound byte; IsBad() tells whether that worked.
    CWavReader(const char* path, std::uint32_t mmioFlags);
    ~CWavReader() override;

    std::int16_t GetChannels() override { return static_cast<std::int16_t>(m_format.nChannels); }
    std::uint32_t GetSampleRate() override { return m_format.nSamplesPerSec; }
    std::int16_t GetBitsPerSample() override {
        return static_cast<std::int16_t>(m_format.wBitsPerSample);
    }

private:
    bool WalkHeader();
    bool ReadFormat(const MMCKINFO& fmt);

    MMCKINFO m_riff;
    MMCKINFO m_data;
    WAVEFORMATEX m_format;
};
