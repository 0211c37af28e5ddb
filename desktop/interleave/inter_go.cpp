#include "desktop/interleave/inter_go.h"

#include "app/vantrel_app.h"
#include "engine/conv_engine.h"
#include "engine/video_job.h"
#include "media/mix_av.h"
#include "platform/warning.h"

namespace {

bool Refuse(const char* text) {
    ReportWarning(text);
    return false;
}

bool NamesGiven(const InterFields& f) {
    if (f.m_video_name.empty())
        return Refuse("No video file name specified.");
    if (f.m_video_format.empty())
        return Refuse("No video format specified.");
    if (f.m_sound != 0 && f.m_sound_name.empty())
        return Refuse("No audio file name specified.");
    if (f.m_output_name.empty())
        return Refuse("No output file name specified.");
    return true;
}

} // namespace

std::optional<StreamSettings> CheckedInterleaveMode(const InterFields& f) {
    if (!NamesGiven(f))
        return std::nullopt;
    // A choice that names no row of this speed's lists (the older build keeps the
    // other speed's label after a speed change) must not become 0 channels or 0 fps.
    const auto channels = ChannelsOfLabel(f.m_speed, f.m_channels_text);
    if (!channels) {
        Refuse("No number of channels specified.");
        return std::nullopt;
    }
    const auto fps = FpsOfLabel(f.m_speed, f.m_fps_text);
    if (!fps) {
        Refuse("No frame rate specified.");
        return std::nullopt;
    }
    StreamSettings mode;
    mode.fps = *fps;
    mode.leap2 = false;
    mode.leap = f.m_leap != 0;
    mode.channels = *channels;
    mode.audio = f.m_sound != 0;
    mode.doubleSpeed = f.m_speed == kSpeedDouble;
    mode.is37_8kHz = f.m_frequency == 0;
    mode.stereo = f.m_audio_mode == 0;
    return mode;
}

InterGoOutcome RunInterleaveGo(CVantrelApp& app, InterleaveWindow& window) {
    CConvEngine& engine = app.m_engine;
    // Before the settings are read: a box shown while reading them pumps messages.
    const JobFlagsClaim claim(engine, kInterleaveStart);
    if (!claim.Taken())
        return InterGoOutcome::Refused;
    const BusyScope busy(window, window.Fields().m_busy);
    app.SyncParameters(true);
    const RunningJob running(engine);
    window.UpdateControls();
    const LentJobContext lent(engine, window.Gauge(), window.Caption());

    // The job reads a copy: the user may edit the form while it runs.
    const InterFields fields = window.Fields();
    const std::optional<StreamSettings> mode = CheckedInterleaveMode(fields);
    if (!mode)
        return InterGoOutcome::Checked;
    // The interleaver refuses an output that is one of its inputs before creating it.
    CMixAv mix(fields.m_output_name, fields.m_video_name, fields.m_video_format,
               fields.m_sound_name, *mode);
    if (mix.IsBad())
        return InterGoOutcome::Failed;
    EngineMixProgress progress(engine);
    switch (mix.Run(progress)) {
    case JobStatus::Done:
        return InterGoOutcome::Done;
    case JobStatus::Cancelled:
        return InterGoOutcome::Cancelled;
    case JobStatus::Failed:
        break;
    }
    return InterGoOutcome::Failed;
}
