// MakeAv and MakeV: an already encoded video (STR or BS) interleaved with XA sound,
// or repacked alone, into the final stream.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/conv_engine.h"
#include "engine/script_command_routines.h"
#include "engine/script_command_words.h"
#include "engine/script_executor.h"
#include "engine/video_job.h"
#include "media/format_table.h"
#include "media/mix_av.h"
#include "platform/target_file.h"
#include "words/script_keywords.h"

namespace {

struct InterleaveWords {
    const std::string& video;
    const std::string& format;
    const std::string& xa; // "" for MakeV
    const std::string& output;
    const std::string& speed;
    const std::string& fps;
    const std::string& channels;
    const std::string& leap;
    const std::string& ver1;
    const std::string* xaFrequency; // null for MakeV
    const std::string* audioMode;   // null for MakeV
};

// The output is tested by creating it (an empty file takes the name of one already
// there, at once and whole) and closing it; one that is an input (any frame file of a
// BS video) or the running script is refused first. format is the video's format
// name, null when its word was refused.
bool CanCreateOutput(ScriptRunContext& run, const InterleaveWords& w, const char* format) {
    StatementInputs inputs(run);
    if (format && std::string_view(format) == kFormatBs)
        inputs.AddSequence(w.video);
    else
        inputs.Add(w.video);
    inputs.Add(w.xa);
    if (inputs.Refuse(w.output, run.WordErrors()))
        return false;
    TargetFile test;
    if (!test.Create(w.output) || !test.Commit()) {
        ReportScriptError(run, ("Cannot open " + w.output).c_str(), kScriptArgumentForm);
        return false;
    }
    return true;
}

bool RunInterleave(ScriptRunContext& run, const InterleaveWords& w) {
    ScriptWordErrorReporter& report = run.WordErrors();
    const char* format = nullptr;
    // MakeV's stream carries no sound; its flags are those of the default XA.
    StreamSettings mode;
    mode.fps = 0.0;
    mode.channels = 0;
    mode.audio = w.xaFrequency != nullptr;
    mode.doubleSpeed = false;
    // Every word is looked at, in word order, so that each bad one is reported.
    bool ok = ParseFormatName(&format, w.format.c_str(), report);
    ok = CanCreateOutput(run, w, ok ? format : nullptr) && ok;
    ok = ParseYesNo(ParseCdromSpeed, &mode.doubleSpeed, w.speed.c_str(), report) && ok;
    ok = ParseFrameRate(&mode.fps, w.fps.c_str(), report) && ok;
    ok = ParseChannelCount(&mode.channels, w.channels.c_str(), report) && ok;
    ok = ParseYesNo(ParseLeapSector, &mode.leap, w.leap.c_str(), report) && ok;
    ok = ParseYesNo(ParseVer1Compatible, &mode.leap2, w.ver1.c_str(), report) && ok;
    if (w.xaFrequency)
        ok = ParseYesNo(ParseXaFrequency, &mode.is37_8kHz, w.xaFrequency->c_str(), report) && ok;
    if (w.audioMode)
        ok = ParseYesNo(ParseAudioMode, &mode.stereo, w.audioMode->c_str(), report) && ok;
    if (!ok)
        return false;

    CMixAv mix(w.output, w.video, format, w.xa, mode);
    if (mix.IsBad())
        return false;
    EngineMixProgress progress(run.engine);
    return mix.Run(progress) == JobStatus::Done;
}

} // namespace

bool RunMakeAvCommand(ScriptRunContext& run, ScriptWords words) {
    return RunInterleave(run, {words[1], words[2], words[3], words[4], words[5], words[6], words[7],
                               words[8], words[9], &words[10], &words[11]});
}

bool RunMakeVCommand(ScriptRunContext& run, ScriptWords words) {
    static const std::string kNoSound;
    return RunInterleave(run, {words[1], words[2], kNoSound, words[3], words[4], words[5], words[6],
                               words[7], words[8], nullptr, nullptr});
}
