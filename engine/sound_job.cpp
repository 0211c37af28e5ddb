#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

#include "codec/dyn_array.h"
#include "codec/xa_encoder.h"
#include "engine/conv_engine.h"
#include "engine/video_job.h"
#include "media/file_factory.h"
#include "media/mov_base.h"
#include "media/str_warning.h"
#include "platform/file_identity.h"
#include "platform/message_pump.h"

namespace {

constexpr std::uint32_t kXa37_8kHzRate = 37800;

int GaugeValue(std::uint32_t n) {
    return static_cast<int>(std::min<std::uint32_t>(n, INT_MAX));
}

} // namespace

bool CConvEngine::ConvertSound(const std::string& sourceName, const std::string& sourceFormat,
                               const std::string& targetName, const std::string& targetFormat) {
    std::unique_ptr<CMovBase> source;
    std::unique_ptr<CMovBase> target;
    try {
        source.reset(OpenSoundFile(sourceName, sourceFormat, "r"));
        target.reset(OpenSoundFile(targetName, targetFormat, "w"));
    } catch (const CFileException&) {
        // The file has said why it could not be opened; whatever was opened goes.
        return false;
    }
    return source && target && SoundLoop(*source, *target);
}

bool CConvEngine::SoundLoop(CMovBase& source, CMovBase& target) {
    if (source.IsBad() || target.IsBad())
        return false;
    // An XA target that is the source itself would be truncated while it is read.
    if (SameFile(target.FileName(), source.FileName())) {
        ReportWarningNamed("Cannot write %s over one of its sources", target.FileName());
        return false;
    }
    const bool is37_8kHz = target.GetSampleRate() == kXa37_8kHzRate;
    const auto targetChannels = static_cast<std::uint16_t>(target.GetChannels());
    const auto sourceChannels = static_cast<std::uint16_t>(source.GetChannels());
    // Not one whole sample: an XA file of nothing would pass for the sound.
    const std::uint32_t sampleBytes = 2u * std::max<std::uint16_t>(sourceChannels, 1);
    if (source.GetAudioBytes() < sampleBytes) {
        ReportWarningNamed("Sound job failed: %s holds no sound", source.FileName());
        return false;
    }
    CXaEncoder encoder(target.FileName(), is37_8kHz, targetChannels,
                       static_cast<double>(source.GetSampleRate()));
    if (encoder.IsBad()) {
        ReportWarningNamed("Cannot open %s", target.FileName());
        return false;
    }

    m_cancel = false;
    SetGaugeRange(0, GaugeValue(source.GetAudioBytes()));
    SetCaptionText("Sound");
    CDynArray block;
    while (!m_cancel) {
        std::uint32_t bytes = 0;
        if (!source.ReadAudio(block, bytes) || bytes == 0)
            break;
        // A refused block arrives empty and encodes nothing; the job ends after it.
        if (!CXaEncoder::MonoToStereo(&block, &bytes, sourceChannels, targetChannels))
            m_cancel = true;
        // A failed write, like any failed write of a job, stops it.
        if (!encoder.Encode(block.As<const std::int16_t>(), bytes))
            m_cancel = true;
        SetGaugePos(GaugeValue(source.GetAudioBytesRead()));
        PumpMessages();
    }
    SetGaugePos(0);
    SetCaptionText("");
    bool result = !m_cancel;
    // The source ended before the sound bytes it holds by its own count: it was cut
    // short, and what the XA file has so far stays, but the job has lost sound.
    if (result && source.GetAudioBytesRead() < source.GetAudioBytes()) {
        ReportWarningNamed(("Sound job failed: %s ends after " +
                            std::to_string(source.GetAudioBytesRead()) + " of " +
                            std::to_string(source.GetAudioBytes()) + " sound bytes")
                               .c_str(),
                           source.FileName());
        result = false;
    }
    // The last group and sector are padded and the file closed, on every road.
    if (!encoder.Finish()) {
        ReportWarningNamed("Write error: Couldn't write %s.", target.FileName());
        result = false;
    }
    return result;
}
