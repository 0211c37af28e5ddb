#include "media/sound_source.h"

#include <algorithm>

#include "platform/reader_limits.h"
#include "platform/warning.h"

bool AcceptSoundFormat(const std::string& name, std::uint32_t channels, std::uint32_t rate) {
    if (channels != 1 && channels != 2)
        ReportWarningText("\"%s\": %u sound channels; only mono and stereo sound can be converted",
                          name.c_str(), channels);
    else if (rate < kMinSoundRate || rate > kMaxSoundRate)
        ReportWarningText("\"%s\": a sample rate of %u Hz cannot be converted (%u to %u Hz)",
                          name.c_str(), rate, kMinSoundRate, kMaxSoundRate);
    else
        return true;
    return false;
}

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
