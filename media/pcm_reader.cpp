/*
 * Opens a headerless sound file for reading: the given channels and rate are checked first, then
 * the file is opened, and a failure of either marks the object bad.
 */
#include "media/pcm_reader.h"

#include <algorithm>
#include <string>

#include "platform/reader_limits.h"
#include "platform/warning.h"

CPcmReader::CPcmReader(const char* path, std::uint32_t samplesPerSec, std::uint16_t channels,
                       std::uint16_t bitsPerSample, std::uint32_t mmioFlags)
    : m_channels(channels), m_bitsPerSample(bitsPerSample), m_samplesPerSec(samplesPerSec) {
    m_fileName = path ? path : "";
    if (!AcceptSoundFormat(m_fileName, channels, samplesPerSec)) {
        SetBad();
        return;
    }
    m_file = OpenMmioFile(m_fileName, mmioFlags);
    if (!m_file) {
        const std::string text = "Cannot open \"" + m_fileName + "\"";
        ReportWarning(text.c_str());
        SetBad();
        return;
    }
    // Clamping first keeps the cast from wrapping a negative or oversized length.
    m_audioBytes = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(m_file->Size(), 0, static_cast<std::int64_t>(kMaxSoundBytes)));
}
