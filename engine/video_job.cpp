#include "engine/video_job.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "engine/conv_engine.h"
#include "media/format_table.h"
#include "media/mix_av.h"
#include "media/mov_base.h"
#include "media/str_stream.h"
#include "media/stream_mode.h"
#include "media/xa_format.h"
#include "platform/file_identity.h"
#include "platform/mmio.h"
#include "platform/warning.h"

namespace {

constexpr std::uint32_t kXaRate37_8 = 37800;
constexpr std::uint32_t kXaRate18_9 = 18900;
constexpr std::uint32_t kXaBits = 16;

void RemoveQuietly(const std::string& name) {
    std::error_code error;
    std::filesystem::remove(name, error);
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

bool CConvEngine::ConvertVideo(CMovVideo& source, CMovVideo& target) {
    if (source.IsBad() || target.IsBad())
        return false;
    if (!ConvertFrames(source, target))
        return false;
    if (!source.HasAudio() || !target.HasAudio())
        return true;
    // Only an STR stream whose mode has sound answers HasAudio among the targets.
    auto* stream = dynamic_cast<CStrStream*>(&target);
    if (!stream)
        return true;

    const std::string targetName = target.FileName();
    const std::string xaName = TemporaryPath(targetName, m_tmp_xa);
    const std::string strName = TemporaryPath(targetName, m_tmp_str);
    // The temporary files are removed at the end, whatever they are: they must not
    // be the source or the target.
    for (const std::string& name : {xaName, strName}) {
        if (SameFile(name, source.FileName()) || SameFile(name, targetName)) {
            ReportWarning(("Cannot use " + name + " for a temporary file").c_str());
            return false;
        }
    }
    const std::uint16_t mode = stream->GetModeCode();

    CXaFormat xa(xaName.c_str(), target.Is37_8kHz() ? kXaRate37_8 : kXaRate18_9,
                 target.IsStereo() ? 2 : 1, kXaBits, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    const bool sound = SoundLoop(source, xa);

    // The video-only stream moves aside so that the interleave can take its name.
    const bool closed = stream->Close();
    RemoveQuietly(strName);
    std::error_code renameError;
    std::filesystem::rename(targetName, strName, renameError);
    if (!sound || !closed) {
        RemoveQuietly(strName);
        RemoveQuietly(xaName);
        return false;
    }
    if (renameError) {
        // Interleaving whatever else lies under the temporary name would be worse:
        // the video-only stream stays under the target's name.
        ReportWarning(("Cannot rename " + targetName + " to " + strName).c_str());
        RemoveQuietly(xaName);
        return false;
    }

    bool ok = false;
    {
        CMixAv mix(targetName, strName, kFormatStr, xaName, CStreamMode::Decode(mode));
        EngineMixProgress progress(*this);
        ok = !mix.IsBad() && mix.Run(progress) != 0;
    }
    RemoveQuietly(strName);
    RemoveQuietly(xaName);
    return ok;
}
