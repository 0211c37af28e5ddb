#include "media/sound_source.h"

#include <algorithm>

CSoundSource::~CSoundSource() {
    CloseFile();
}

void CSoundSource::CloseFile() {
    if (m_file)
        mmioClose(m_file);
    m_file = nullptr;
}

bool CSoundSource::ReadAudio(CDynArray& buffer, std::uint32_t& bytes) {
    bytes = 0;
    if (!m_file || !buffer.Grow(kBlockBytes))
        return false;
    // The sound ends where its byte count says, even when the file goes on (chunks
    // behind a wave file's "data", bytes appended to a raw file after it was opened).
    const std::uint32_t want = std::min(kBlockBytes, m_audioBytes - m_audioBytesRead);
    const std::int64_t got = want ? mmioRead(m_file.get(), buffer.Data(), want) : 0;
    if (got <= 0) // an error ends the sound as the end of the file does
        return false;
    bytes = static_cast<std::uint32_t>(got);
    m_audioBytesRead += bytes;
    return true;
}
