#include "media/wav_reader.h"

#include <algorithm>
#include <string>

#include "platform/riff_bytes.h"
#include "platform/warning.h"

namespace {
constexpr std::uint32_t kWave = mmioFOURCC('W', 'A', 'V', 'E');
constexpr std::uint32_t kFmt = mmioFOURCC('f', 'm', 't', ' ');
constexpr std::uint32_t kData = mmioFOURCC('d', 'a', 't', 'a');
// The old format record ends before the bits field; the extended one after cbSize.
constexpr std::uint32_t kFormatMinBytes = 14;
constexpr std::uint32_t kFormatBitsEnd = 16;
constexpr std::uint32_t kFormatMaxBytes = kWaveFormatRecordBytes;
constexpr std::uint16_t kWantedBits = 16;
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;

bool Refuse(const std::string& text) {
    ReportWarning(text.c_str());
    return false;
}
} // namespace

CWavReader::CWavReader(const char* path, std::uint32_t mmioFlags) {
    m_fileName = path ? path : "";
    m_file = OpenMmioFile(m_fileName, mmioFlags);
    if (!m_file) {
        Refuse("Cannot open \"" + m_fileName + "\"");
        SetBad();
        return;
    }
    if (!WalkHeader()) {
        CloseFile();
        SetBad();
    }
}

CWavReader::~CWavReader() {
    if (m_file) {
        mmioAscend(m_file.get(), &m_data, 0);
        mmioAscend(m_file.get(), &m_riff, 0);
    }
}

bool CWavReader::WalkHeader() {
    m_riff.fccType = kWave;
    if (mmioDescend(m_file.get(), &m_riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR)
        return Refuse("\"" + m_fileName + "\" is not a wave file");
    MMCKINFO fmt;
    fmt.ckid = kFmt;
    if (mmioDescend(m_file.get(), &fmt, &m_riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return Refuse("Cannot find \"fmt\" chunk");
    if (!ReadFormat(fmt))
        return false;
    mmioAscend(m_file.get(), &fmt, 0);
    m_data.ckid = kData;
    if (mmioDescend(m_file.get(), &m_data, &m_riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return Refuse("Cannot find \"data\" chunk");
    // A size of all ones is the placeholder of a file written as a stream, whose
    // length was never known: its sound is what the file holds. Any other size is
    // the sound's; a file that holds less was cut short, and a job reading it learns
    // so when the sound gives out before that size.
    if (m_data.cksize == kUnknownSize) {
        const std::int64_t inFile = m_file->Size() - static_cast<std::int64_t>(m_data.dwDataOffset);
        m_audioBytes = static_cast<std::uint32_t>(
            std::clamp<std::int64_t>(inFile, 0, static_cast<std::int64_t>(UINT32_MAX)));
    } else {
        m_audioBytes = m_data.cksize;
    }
    return true;
}

WAVEFORMATEX LoadWaveFormat(const std::uint8_t* bytes) {
    WAVEFORMATEX f;
    f.wFormatTag = LoadLe16(bytes);
    f.nChannels = LoadLe16(bytes + 2);
    f.nSamplesPerSec = LoadLe32(bytes + 4);
    f.nAvgBytesPerSec = LoadLe32(bytes + 8);
    f.nBlockAlign = LoadLe16(bytes + 12);
    f.wBitsPerSample = LoadLe16(bytes + 14);
    f.cbSize = LoadLe16(bytes + 16);
    return f;
}

bool CWavReader::ReadFormat(const MMCKINFO& fmt) {
    if (fmt.cksize < kFormatMinBytes)
        return Refuse("Invalid WAVEFORMAT size");
    const std::uint32_t size = std::min(fmt.cksize, kFormatMaxBytes);
    std::uint8_t raw[kFormatMaxBytes] = {};
    if (mmioRead(m_file.get(), raw, size) != static_cast<std::int64_t>(size))
        return Refuse("Invalid WAVEFORMAT size"); // the chunk runs past the end of the file
    m_format = LoadWaveFormat(raw);
    if (m_format.wFormatTag != WAVE_FORMAT_PCM)
        return Refuse("Not PCM Audio");
    // The old 14-byte record does not say how long a sample is.
    if (size < kFormatBitsEnd)
        return Refuse("The sample length of this data is not given.\nIt needs to be 16 bits.");
    if (m_format.wBitsPerSample != kWantedBits)
        return Refuse("The samples of this data is " + std::to_string(m_format.wBitsPerSample) +
                      " bits long.\nThey need to be 16 bits long.");
    return AcceptSoundFormat(m_fileName, m_format.nChannels, m_format.nSamplesPerSec);
}
