#include "engine/video_job.h"

#include <cstdint>

#include "codec/xa_format.h"
#include "engine/conv_engine.h"
#include "media/format_table.h"
#include "media/mix_av.h"
#include "media/mov_base.h"
#include "media/str_stream.h"
#include "media/stream_mode.h"
#include "media/xa_format.h"
#include "platform/mmio.h"
#include "platform/target_file.h"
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
    // The sound goes into a file of this run's own (one that has no name where the
    // file system allows), created exclusively: runs side by side in one directory
    // never share it, and it goes on every path, on SIGINT or SIGTERM too.
    const std::string directory = TemporaryPath(targetName, "");
    TemporaryFile xaFile = MakeTemporaryFile(directory, m_tmp_xa);
    if (!xaFile.Created()) {
        ReportWarningText("Cannot create a temporary file in %s",
                          directory.empty() ? "the current directory" : directory.c_str());
        return JobStatus::Failed;
    }
    const std::string& xaName = xaFile.Path();
    const std::uint16_t mode = stream->GetModeCode();

    // Written in place: the temporary file is the run's already.
    CXaFormat xa(xaName.c_str(), XaRateHz(target.Is37_8kHz()), target.IsStereo() ? 2 : 1,
                 kXaPcmBits, MMIO_WRITE | MMIO_ALLOCBUF);
    const JobStatus sound = SoundLoop(source, xa);

    // The video-only stream never takes the target's name: it is read back from the
    // file it was written to, and the interleave makes the target.
    TargetFile video;
    const bool closed = stream->CloseInto(video);
    if (sound != JobStatus::Done)
        return sound;
    if (!closed)
        return JobStatus::Failed;

    CMixAv mix(targetName, video.PendingPath(), kFormatStr, xaName, CStreamMode::Decode(mode));
    EngineMixProgress progress(*this);
    return mix.IsBad() ? JobStatus::Failed : mix.Run(progress);
}
