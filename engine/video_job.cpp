#include "engine/video_job.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "codec/xa_format.h"
#include "engine/conv_engine.h"
#include "media/format_table.h"
#include "media/mix_av.h"
#include "media/mov_base.h"
#include "media/str_stream.h"
#include "media/stream_mode.h"
#include "media/xa_format.h"
#include "platform/mmio.h"
#include "platform/temporary_file.h"
#include "platform/warning.h"

namespace {

// A temporary file named after name ("tovxtmp.xa": stem and extension) in directory.
TemporaryFile MakeTemporaryFile(const std::string& directory, const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return TemporaryFile(directory, name, "");
    return TemporaryFile(directory, name.substr(0, dot), name.substr(dot + 1));
}

} // namespace

void EngineMixProgress::SetRange(int min, int max) {
    m_engine.SetGaugeRange(min, max);
}
void EngineMixProgress::SetPos(int pos) {
    m_engine.SetGaugePos(pos);
}
void EngineMixProgress::SetCaption(std::string_view text) {
    m_engine.SetCaptionText(text);
}
bool EngineMixProgress::Cancelled() const {
    return m_engine.m_cancel;
}
void EngineMixProgress::SetCancel(bool cancel) {
    m_engine.m_cancel = cancel;
}

std::string TemporaryPath(const std::string& target, const std::string& name) {
    const std::size_t separator = target.find_last_of("/\\");
    if (separator == std::string::npos)
        return name;
    return target.substr(0, separator + 1) + name;
}

JobStatus CConvEngine::ConvertVideo(CMovVideo& source, CMovVideo& target) {
    if (source.IsBad() || target.IsBad())
        return JobStatus::Failed;
    if (const JobStatus frames = ConvertFrames(source, target); frames != JobStatus::Done)
        return frames;
    if (!source.HasAudio() || !target.HasAudio())
        return JobStatus::Done;
    // Only an STR stream whose mode has sound answers HasAudio among the targets.
    auto* stream = dynamic_cast<CStrStream*>(&target);
    if (!stream)
        return JobStatus::Done;

    const std::string targetName = target.FileName();
    // Names unique to this run, created exclusively: runs side by side in one
    // directory never share them, and no file already there (a source, the target,
    // another run's) is ever taken over. They go on every path, on SIGINT or SIGTERM
    // too.
    const std::string directory = TemporaryPath(targetName, "");
    TemporaryFile xaFile = MakeTemporaryFile(directory, m_tmp_xa);
    TemporaryFile strFile = MakeTemporaryFile(directory, m_tmp_str);
    if (!xaFile.Created() || !strFile.Created()) {
        ReportWarningText("Cannot create a temporary file in %s",
                          directory.empty() ? "the current directory" : directory.c_str());
        return JobStatus::Failed;
    }
    const std::string& xaName = xaFile.Path();
    const std::string& strName = strFile.Path();
    const std::uint16_t mode = stream->GetModeCode();

    CXaFormat xa(xaName.c_str(), XaRateHz(target.Is37_8kHz()), target.IsStereo() ? 2 : 1,
                 kXaPcmBits, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    const JobStatus sound = SoundLoop(source, xa);

    // The video-only stream moves aside, onto its temporary name, so that the
    // interleave can take the target's name.
    const bool closed = stream->Close();
    std::error_code renameError;
    std::filesystem::rename(targetName, strName, renameError);
    if (sound != JobStatus::Done)
        return sound;
    if (!closed)
        return JobStatus::Failed;
    if (renameError) {
        // The video-only stream stays under the target's name.
        ReportWarningText("Cannot rename %s to %s", targetName.c_str(), strName.c_str());
        return JobStatus::Failed;
    }

    CMixAv mix(targetName, strName, kFormatStr, xaName, CStreamMode::Decode(mode));
    EngineMixProgress progress(*this);
    return mix.IsBad() ? JobStatus::Failed : mix.Run(progress);
}
