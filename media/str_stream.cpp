/*
 * Builds a stream as a writer or a reader and takes it down again. Two constructors settle a
 * writer's name, settings and stream mode without touching a file; the third opens one and, unless
 * it is to be written, scans it. Failures there are recorded with SetBad. Both ways of closing end
 * in Close, which drops the header and seek index that the reading walks depend on.
 */
#include "media/str_stream.h"

#include <cstdio>

#include "media/str_format.h"
#include "media/str_script_words.h"
#include "platform/warning.h"

KovaWriterSettings CStrStream::NoModeNoLimit() {
    KovaWriterSettings settings;
    settings.modeControlled = false;
    return settings;
}

CStrStream::CStrStream(const std::string& fileName, const KovaWriterSettings& settings,
                       std::uint32_t width, std::uint32_t height, const std::string& mode)
    : m_settings(settings), m_mode(CStreamMode::kNoMode) {
    m_writing = mode.empty() || mode[0] != 'r';
    m_fileName = fileName;
    SetWidth(width);
    SetHeight(height);
    m_frameCount = 0;
    if (m_settings.modeControlled && !m_mode.Set(m_settings.WriterMode()))
        SetBad();
    if (!m_writing)
        SetBad();
}

CStrStream::CStrStream(std::uint32_t to, std::span<const std::string> words,
                       ScriptWordErrorReporter& report)
    : m_mode(CStreamMode::kNoMode), m_writing(1) {
    if (!AcceptTo(to))
        return;
    m_fileName = ScriptWordAt(words, 0);
    // Words a statement does not give leave their fields at zero.
    StreamSettings& unset = m_settings.stream;
    // With the limit words no parser touches these fields, so fps and channels stay 0. Version,
    // leap and limit are not cleared and start from their defaults.
    unset.fps = 0.0;
    unset.channels = 0;
    unset.doubleSpeed = unset.is37_8kHz = unset.stereo = false;
    if (!ReadKovaWriterWords(to, words, ScriptWordOrder::FirstToLast, m_settings, report)) {
        SetBad();
        return;
    }
    if (m_settings.modeControlled && !m_mode.Set(m_settings.WriterMode()))
        SetBad();
}

CStrStream::CStrStream(const std::string& path, std::uint32_t flags, bool form2336,
                       std::unique_ptr<CStrSectorHeader> header)
    : m_header(header ? std::move(header) : std::make_unique<CStrSectorHeader>()),
      m_writing(flags & MMIO_WRITE), m_form2336(form2336) {
    m_fileName = path;
    SetWidth(0);
    SetHeight(0);
    m_frameCount = 0;
    m_file = OpenMmioFile(path, flags);
    if (!m_file) {
        ReportWarningText("Cannot open %s", path.c_str());
        SetBad();
        return;
    }
    if (m_writing)
        return;
    // The scan also accepts a file of at least one whole sector in which no video sector is found;
    // the stream then has no frames and stays 0 x 0.
    if (!ScanSectors()) {
        ReportWarningText("Not str format: %s", path.c_str());
        SetBad();
    }
}

CStrStream::~CStrStream() {
    Close();
}

bool CStrStream::Close() {
    bool ok = true;
    if (m_file) {
        if (mmioClose(m_file) != 0) {
            ReportWarningText("Write error: Couldn't write %s.", m_fileName.c_str());
            ok = false;
        }
        // With the handle cleared, a second Close, such as the destructor's, skips the file and
        // returns true.
        m_file = nullptr;
    }
    m_header.reset();
    m_index.clear();
    m_indexFrames.clear();
    return ok;
}

bool CStrStream::CloseInto(TargetFile& file) {
    if (m_file && !m_file->Release(file)) {
        ReportWarningText("Write error: Couldn't write %s.", m_fileName.c_str());
        // Cleared on failure too, so that Close drops just the header and index and does not
        // report the file a second time.
        m_file = nullptr;
        Close();
        return false;
    }
    m_file = nullptr;
    return Close();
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

// The step of the sector walks; ScanSectors settles m_form2336 before it first asks for it.
std::int64_t CStrStream::SectorBytes() const {
    return m_form2336 ? kStrRawSectorBytes : kStrSectorBytes;
}
