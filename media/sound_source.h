#pragma once
// The part the two sound readers share: an open file, the number of sound bytes it
// holds and the number handed out, and the block reader over them.

#include <cstdint>
#include <string>

#include "media/mov_base.h"
#include "platform/mmio.h"

// True when channels and rate are a sound format that can be converted (mono or
// stereo, at a rate within the reader limits); otherwise reports why, naming the
// file, and gives false.
bool AcceptSoundFormat(const std::string& name, std::uint32_t channels, std::uint32_t rate);

class CSoundSource : public CMovBase {
public:
    // Bytes per block handed out: a whole number of 16-bit stereo sample pairs.
    static constexpr std::uint32_t kBlockBytes = 8192;

    ~CSoundSource() override;

    // The next block of at most kBlockBytes; false once the sound is used up.
    bool ReadAudio(CDynArray& buffer, std::uint32_t& bytes) override;
    std::uint32_t GetAudioBytes() override { return m_audioBytes; }
    std::uint32_t GetAudioBytesRead() override { return m_audioBytesRead; }

protected:
    CSoundSource() = default;
    // Closes the file, if open; a reader that failed half way calls it before SetBad.
    void CloseFile();

    MmioHandle m_file;
    std::uint32_t m_audioBytes = 0;
    std::uint32_t m_audioBytesRead = 0;
};
