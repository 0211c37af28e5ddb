// The encode commands (<source>2strKova<ending>, <source>2bs<ending>) and Rgb2Avi,
// Yuv2Avi: one video source read into one writer by the engine's video job.
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/conv_engine.h"
#include "engine/script_command_routines.h"
#include "engine/script_command_words.h"
#include "media/avi_file.h"
#include "media/bs_seq.h"
#include "media/rgb_seq.h"
#include "media/str_stream.h"
#include "media/tim_seq.h"
#include "media/yuv_seq.h"
#include "words/script_keywords.h"

namespace {

bool HasFrameSizeWords(ScriptVideoSource source) {
    return source == ScriptVideoSource::Yuv || source == ScriptVideoSource::Rgb;
}

// Where the words after the source's own start.
std::size_t FirstTargetWord(ScriptVideoSource source) {
    return HasFrameSizeWords(source) ? 4 : 2;
}

// The source, reading; it reports its own failures and is then bad. Nothing when
// the frame size words are refused.
std::unique_ptr<CMovVideo> OpenSource(ScriptRunContext& run, ScriptWords words,
                                      ScriptVideoSource source) {
    const std::string& name = words[1];
    switch (source) {
    case ScriptVideoSource::Avi:
        return std::make_unique<CAviFile>(name, "r");
    case ScriptVideoSource::Tim:
        return std::make_unique<CTimSeq>(name.c_str(), "r");
    case ScriptVideoSource::Yuv:
    case ScriptVideoSource::Rgb:
        break;
    }
    const auto size = ReadScriptFrameSize(words[2], words[3], run.WordErrors());
    if (!size)
        return nullptr;
    if (source == ScriptVideoSource::Yuv)
        return std::make_unique<CYuvSeq>(name, size->width, size->height, "r");
    return std::make_unique<CRgbSeq>(name, size->width, size->height, "r");
}

} // namespace

bool RunEncodeCommand(ScriptRunContext& run, ScriptWords words, ScriptVideoSource sourceKind,
                      ScriptVideoTarget targetKind, std::uint32_t to) {
    const ScriptWords targetWords = words.subspan(FirstTargetWord(sourceKind));
    const std::unique_ptr<CMovVideo> source = OpenSource(run, words, sourceKind);
    if (!source)
        return false;
    // Reading opens nothing for writing; the writers below create no file before
    // this check (a BS sequence writes each frame's file as it comes).
    StatementInputs inputs(run);
    inputs.AddFrames(*source);

    // The writer checks its own words and reports each one it refuses.
    if (targetKind == ScriptVideoTarget::Bs) {
        CBsSeq target(to, targetWords, run.WordErrors());
        if (inputs.RefuseFrames(target, source->GetFrameCount(), run.WordErrors()))
            return false;
        target.SetWidth(source->GetWidth());
        target.SetHeight(source->GetHeight());
        return run.engine.ConvertVideo(*source, target) == JobStatus::Done;
    }
    CStrStream target(to, targetWords, run.WordErrors());
    if (inputs.Refuse(targetWords[0], run.WordErrors()))
        return false;
    target.SetWidth(source->GetWidth());
    target.SetHeight(source->GetHeight());
    // Creates the file also for a writer that refused a word.
    target.OpenForWrite();
    const bool converted = run.engine.ConvertVideo(*source, target) == JobStatus::Done;
    // Sectors still buffered must reach the file before the statement counts as done.
    return target.Close() && converted;
}

bool RunRawToAviCommand(ScriptRunContext& run, ScriptWords words, ScriptVideoSource sourceKind) {
    const std::string& output = words[4];
    const std::unique_ptr<CMovVideo> source = OpenSource(run, words, sourceKind);
    if (!source)
        return false;
    StatementInputs inputs(run);
    inputs.AddFrames(*source);
    if (inputs.Refuse(output, run.WordErrors()))
        return false;
    double fps = 0.0;
    if (!ParseFrameRate(&fps, words[5].c_str(), run.WordErrors()))
        return false;
    // AVI files keep whole frames a second: 12.5 fps is written as 12.
    CAviFile target(output, source->GetWidth(), source->GetHeight(),
                    static_cast<std::int32_t>(fps));
    const bool converted = run.engine.ConvertVideo(*source, target) == JobStatus::Done;
    return target.Close() && converted;
}
