// MakeAv and MakeV: an already encoded video (STR or BS) interleaved with XA sound,
// or repacked alone, into the final stream.
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/conv_engine.h"
#include "engine/script_command_routines.h"
#include "engine/script_command_words.h"
#include "engine/script_executor.h"
#include "engine/video_job.h"
#include "media/mix_av.h"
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

// The output is tested by creating it (emptied when it exists) and closing it.
bool CanCreateOutput(const InterleaveWords& w) {
    if (TargetIsOneOfSources(w.output, {w.video, w.xa}))
        return false;
    std::FILE* f = std::fopen(w.output.c_str(), "w");
    if (!f) {
        ReportScriptError(("Cannot open " + w.output).c_str(), kScriptArgumentForm);
        return false;
    }
    std::fclose(f);
    return true;
}

bool RunInterleave(const InterleaveWords& w) {
    const char* format = nullptr;
    std::uint32_t speed = 0, leap = 0, leap2 = 0;
    double fps = 0.0;
    std::uint16_t channels = 0;
    // MakeV's stream carries no sound; its flags are those of the default XA.
    std::uint32_t high = 1, stereo = 1;
    // Every word is looked at, in word order, so that each bad one is reported.
    bool ok = ParseFormatName(&format, w.format.c_str());
    ok = CanCreateOutput(w) && ok;
    ok = ParseCdromSpeed(&speed, w.speed.c_str()) && ok;
    ok = ParseFrameRate(&fps, w.fps.c_str()) && ok;
    ok = ParseChannelCount(&channels, w.channels.c_str()) && ok;
    ok = ParseLeapSector(&leap, w.leap.c_str()) && ok;
    ok = ParseVer1Compatible(&leap2, w.ver1.c_str()) && ok;
    if (w.xaFrequency)
        ok = ParseXaFrequency(&high, w.xaFrequency->c_str()) && ok;
    if (w.audioMode)
        ok = ParseAudioMode(&stereo, w.audioMode->c_str()) && ok;
    if (!ok)
        return false;

    const std::uint32_t sound = w.xaFrequency ? 1 : 0;
    CMixAv mix(w.output, w.video, format, w.xa, fps, leap2, leap, channels, sound, speed, high,
               stereo);
    if (mix.IsBad())
        return false;
    EngineMixProgress progress(Engine());
    return mix.Run(progress) != 0;
}

} // namespace

bool RunMakeAvCommand(ScriptWords words) {
    return RunInterleave({words[1], words[2], words[3], words[4], words[5], words[6], words[7],
                          words[8], words[9], &words[10], &words[11]});
}

bool RunMakeVCommand(ScriptWords words) {
    static const std::string kNoSound;
    return RunInterleave({words[1], words[2], kNoSound, words[3], words[4], words[5], words[6],
                          words[7], words[8], nullptr, nullptr});
}
