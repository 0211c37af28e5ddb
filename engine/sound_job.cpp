#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

#include "codec/dyn_array.h"
#include "codec/xa_encoder.h"
#include "codec/xa_format.h"
#include "engine/conv_engine.h"
#include "engine/video_job.h"
#include "media/file_factory.h"
#include "media/mov_base.h"
#include "media/xa_format.h"
#include "platform/clamp_int.h"
#include "platform/file_identity.h"
#include "platform/message_pump.h"
#include "platform/mmio.h"
#include "platform/warning.h"

JobStatus CConvEngine::ConvertSound(const std::string& sourceName, const std::string& sourceFormat,
                                    const std::string& targetName,
                                    const std::string& targetFormat) {
    std::unique_ptr<CMovBase> source;
    std::unique_ptr<CMovBase> target;
    try {
        source = OpenSoundFile(sourceName, sourceFormat, "r");
        target = OpenSoundFile(targetName, targetFormat, "w");
    } catch (const CFileException&) {
        // The file has said why it could not be opened; whatever was opened goes.
        return JobStatus::Failed;
    }
    return source && target ? SoundLoop(*source, *target) : JobStatus::Failed;
}

JobStatus CConvEngine::SoundLoop(CMovBase& source, CMovBase& target) {
    if (source.IsBad() || target.IsBad())
        return JobStatus::Failed;
    // An XA target that is the source itself would be truncated while it is read.
    if (SameFile(target.FileName(), source.FileName())) {
        ReportWarningText("Cannot write %s over one of its sources", target.FileName().c_str());
        return JobStatus::Failed;
    }
    const bool is37_8kHz = target.GetSampleRate() == kXaHighRateHz;
    const auto targetChannels = static_cast<std::uint16_t>(target.GetChannels());
    const auto sourceChannels = static_cast<std::uint16_t>(source.GetChannels());
    // Not one whole sample: an XA file of nothing would pass for the sound.
    const std::uint32_t sampleBytes = 2u * std::max<std::uint16_t>(sourceChannels, 1);
    if (source.GetAudioBytes() < sampleBytes) {
        ReportWarningText("Sound job failed: %s holds no sound", source.FileName().c_str());
        return JobStatus::Failed;
    }
    // A new target, unless the target says it is a file of the run's own to write
    // in place.
    const auto* xa = dynamic_cast<const CXaFormat*>(&target);
    const bool inPlace =
        xa && (xa->OpenFlags() & MMIO_WRITE) != 0 && (xa->OpenFlags() & MMIO_CREATE) == 0;
    CXaEncoder encoder(target.FileName(), is37_8kHz, targetChannels,
                       static_cast<double>(source.GetSampleRate()), 0,
                       (inPlace ? 0 : MMIO_CREATE) | MMIO_WRITE | MMIO_ALLOCBUF);
    if (encoder.IsBad()) {
        ReportWarningText("Cannot open %s", target.FileName().c_str());
        return JobStatus::Failed;
    }
    // Mono sound goes in twice over for a stereo target.
    encoder.ExpectSound(std::uint64_t{source.GetAudioBytes()} / 2 *
                        std::max<std::uint16_t>(targetChannels, 1) /
                        std::max<std::uint16_t>(sourceChannels, 1));

    m_cancel = false;
    bool failed = false;
    SetGaugeRange(0, ClampToInt(source.GetAudioBytes()));
    SetCaptionText("Sound");
    CDynArray block;
    while (!m_cancel) {
        std::uint32_t bytes = 0;
        if (!source.ReadAudio(block, bytes) || bytes == 0)
            break;
        // A refused block arrives empty and encodes nothing; the job ends after it.
        if (!CXaEncoder::MonoToStereo(&block, &bytes, sourceChannels, targetChannels))
            failed = m_cancel = true;
        // A failed write, like any failed write of a job, stops it.
        if (!encoder.Encode(block.As<const std::int16_t>(), bytes))
            failed = m_cancel = true;
        SetGaugePos(ClampToInt(source.GetAudioBytesRead()));
        PumpMessages();
    }
    SetGaugePos(0);
    SetCaptionText("");
    // The source ended before the sound bytes it holds by its own count: it was cut
    // short, and what the XA file has so far stays, but the job has lost sound.
    if (!failed && !m_cancel && source.GetAudioBytesRead() < source.GetAudioBytes()) {
        ReportWarningText("Sound job failed: %s ends after %u of %u sound bytes",
                          source.FileName().c_str(), source.GetAudioBytesRead(),
                          source.GetAudioBytes());
        failed = true;
    }
    // The last group and sector are padded and the file closed, on every road.
    if (!encoder.Finish()) {
        ReportWarningText("Write error: Couldn't write %s.", target.FileName().c_str());
        failed = true;
    }
    return EndOfJob(failed);
}
