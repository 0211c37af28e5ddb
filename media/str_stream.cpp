#include "media/str_stream.h"

#include <cstdio>

#include "media/str_format.h"
#include "media/str_script_words.h"
#include "media/str_warning.h"
#include "words/script_keywords.h"
#include "words/script_numbers.h"

CStrStream::CStrStream(const std::string& fileName, std::uint32_t doubleSpeed, double fps,
                       std::uint32_t is37_8kHz, std::uint32_t stereo, std::uint16_t channels,
                       std::uint32_t limit, std::uint32_t fixedSize, std::uint32_t audio,
                       std::uint32_t modeControlled, std::uint8_t version, std::uint32_t leap,
                       std::uint32_t width, std::uint32_t height, const std::string& mode)
    : m_modeControlled(modeControlled), m_mode(CStreamMode::kNoMode), m_limit(limit),
      m_fixedSize(fixedSize), m_version(version) {
    m_writing = mode.empty() || mode[0] != 'r';
    m_fileName = fileName;
    SetWidth(width);
    SetHeight(height);
    m_frameCount = 0;
    if (m_modeControlled &&
        !SetModeFromFlags(fps, leap, channels, audio, doubleSpeed, is37_8kHz, stereo))
        SetBad();
    if (!m_writing) {
        SetBad();
        return;
    }
    OpenForWrite();
}

CStrStream::CStrStream(std::uint32_t to, std::span<const std::string> words)
    : m_mode(CStreamMode::kNoMode), m_writing(1) {
    if (!AcceptTo(to))
        return;
    m_modeControlled = to != ToLimit;
    m_fileName = ScriptWordAt(words, 0);
    bool ok = true;
    std::uint32_t doubleSpeed = 0, leap = 0, is37_8kHz = 0, stereo = 0;
    double fps = 0;
    std::uint16_t channels = 0;
    if (m_modeControlled) {
        ok &= ParseCdromSpeed(&doubleSpeed, ScriptWordAt(words, 1));
        ok &= ParseFrameRate(&fps, ScriptWordAt(words, 2));
        ok &= ParseChannelCount(&channels, ScriptWordAt(words, 3));
        ok &= ParseKovaVersion(&m_version, ScriptWordAt(words, 4));
        ok &= ParseLeapSector(&leap, ScriptWordAt(words, 5));
        if (to == ToModeWithSound) {
            ok &= ParseXaFrequency(&is37_8kHz, ScriptWordAt(words, 6));
            ok &= ParseAudioMode(&stereo, ScriptWordAt(words, 7));
        }
    } else {
        ok &= ParseLimitSize(&m_limit, ScriptWordAt(words, 1));
        ok &= ParseFrameMode(&m_fixedSize, ScriptWordAt(words, 2));
        ok &= ParseKovaVersion(&m_version, ScriptWordAt(words, 3));
    }
    if (!ok) {
        SetBad();
        return;
    }
    if (m_modeControlled && !SetModeFromFlags(fps, leap, channels, to == ToModeWithSound,
                                              doubleSpeed, is37_8kHz, stereo))
        SetBad();
}

CStrStream::CStrStream(const std::string& path, std::uint32_t flags, std::uint32_t form2336,
                       CStrSectorHeader* header, std::uint32_t ownsHeader)
    : m_mode(), m_writing(flags & MMIO_WRITE), m_form2336(form2336) {
    if (header)
        SetHeader(header, ownsHeader != 0);
    else
        SetHeader(new CStrSectorHeader, true);
    m_fileName = path;
    SetWidth(0);
    SetHeight(0);
    m_frameCount = 0;
    m_file = mmioOpen(path, flags);
    if (!m_file) {
        ReportWarningNamed("Cannot open %s", path);
        SetBad();
        return;
    }
    if (m_writing)
        return;
    if (!ScanSectors()) {
        ReportWarningNamed("Not str format: %s", path);
        SetBad();
    }
}

CStrStream::~CStrStream() {
    Close();
}

bool CStrStream::SetModeFromFlags(double fps, std::uint32_t leap, std::uint16_t channels,
                                  std::uint32_t audio, std::uint32_t doubleSpeed,
                                  std::uint32_t is37_8kHz, std::uint32_t stereo) {
    return m_mode.Set(fps, 0, leap, channels, audio, doubleSpeed, is37_8kHz, stereo) != 0;
}

void CStrStream::SetHeader(CStrSectorHeader* header, bool owns) {
    m_ownedHeader.reset(owns ? header : nullptr);
    m_header = header;
}

bool CStrStream::Close() {
    bool ok = true;
    if (m_file) {
        if (mmioClose(m_file) != 0) {
            ReportWarningNamed("Write error: Couldn't write %s.", m_fileName);
            ok = false;
        }
        m_file = nullptr;
    }
    m_ownedHeader.reset();
    m_header = nullptr;
    m_index.clear();
    m_indexFrames.clear();
    return ok;
}

std::uint16_t CStrStream::GetModeCode() {
    return m_mode.GetCode();
}

bool CStrStream::HasAudio() {
    return m_mode.HasAudio();
}
bool CStrStream::Is37_8kHz() {
    return m_mode.Is37_8kHz();
}
bool CStrStream::IsStereo() {
    return m_mode.IsStereo();
}

std::int64_t CStrStream::SectorBytes() const {
    return m_form2336 ? kStrRawSectorBytes : kStrSectorBytes;
}
