#include "engine/conv_engine.h"

#include <algorithm>
#include <climits>
#include <string>

#include "codec/dyn_array.h"
#include "codec/kova_tables.h"
#include "engine/frame_read_ahead.h"
#include "media/mov_base.h"
#include "platform/build_variant.h"
#include "platform/clamp_int.h"
#include "platform/message_pump.h"
#include "platform/regular_file.h"
#include "platform/warning.h"

namespace {

// Sets the flags that a start needs to free (true) or taken (false).
void SetNeededFlags(CConvEngine& engine, const JobStart& start, bool free) {
    if (start.video)
        engine.m_video_free = free;
    if (start.sound)
        engine.m_sound_free = free;
    if (start.interleave)
        engine.m_interleave_free = free;
}

void ReportUnreadableFrame(CMovVideo& source, CMovVideo& target, std::uint32_t index) {
    const std::string file = source.FrameFileName(static_cast<std::int32_t>(index));
    const std::string why = WhyUnreadable(file);
    ReportWarningText("Video job failed: frame %llu of %u cannot be read from %s%s%s%s; frames "
                      "written to %s: %u",
                      index + 1ull, source.GetFrameCount(), file.c_str(), why.empty() ? "" : " (",
                      why.c_str(), why.empty() ? "" : ")", target.FileName().c_str(), index);
}

} // namespace

CConvEngine::CConvEngine() {
    if (CurrentBuild().engineLoadsDefaultTables)
        KovaSetDefaultTables();
}

void CConvEngine::Warn(const char* text) {
    if (m_in_warn)
        return;
    m_in_warn = true;
    ReportWarning(text);
    m_in_warn = false;
}

void CConvEngine::ShowLines(int first, int last) {
    if (m_script_view)
        m_script_view->HighlightLines(first, last);
}

void CConvEngine::ClearLines() {
    if (m_script_view)
        m_script_view->ClearHighlight();
}

void CConvEngine::SetGaugeRange(int min, int max) {
    if (m_gauge)
        m_gauge->SetRange(min, max);
}

void CConvEngine::SetGaugePos(int pos) {
    if (m_gauge) {
        m_gauge->SetPos(pos);
        m_gauge->Invalidate();
    }
}

void CConvEngine::SetCaptionText(std::string_view text) {
    if (m_caption && m_caption->IsWindow())
        m_caption->SetText(text);
}

JobStatus CConvEngine::ConvertFrames(CMovVideo& source, CMovVideo& target) {
    if (source.IsBad() || target.IsBad())
        return JobStatus::Failed;
    bool failed = false;
    m_cancel = false;
    SetGaugeRange(0, ClampToInt(source.GetFrameCount()) - 1);
    const std::uint32_t ahead = target.FramesAhead();
    // Frames go on as the source stores them where the target takes that layout.
    const FrameLayout layout =
        target.TakesLayout(source.StoredLayout()) ? source.StoredLayout() : FrameLayout::kRgb24;
    // Reads that only copy stored bytes are left to the job's thread, unless the target
    // keeps it busy making a file for every frame.
    const bool filePerFrame = target.FrameFileName(0) != target.FrameFileName(1);
    // Where any thread can read them, the threads that encode frames ahead read them.
    const ReadAheadOn on = source.ReadsFramesOnAnyThread(layout) ? ReadAheadOn::kEncodingThreads
                           : source.ReadsStoredBytes(layout) && !filePerFrame
                               ? ReadAheadOn::kJobThread
                               : ReadAheadOn::kReaderThread;
    FrameReadAhead frames(source, source.GetFrameCount(), ahead, layout, on);
    for (std::uint32_t i = 0; i < source.GetFrameCount() && !m_cancel; ++i) {
        const auto index = static_cast<std::int32_t>(std::min<std::uint32_t>(i, INT32_MAX));
        if (!frames.Turn(i)) {
            // The source gave out before its own frame count: frames are lost, so the
            // job fails; the frames written so far stay.
            ReportUnreadableFrame(source, target, i);
            failed = m_cancel = true;
            break;
        }
        SetCaptionText("Video(" + std::to_string(i) + "/" + std::to_string(source.GetFrameCount()) +
                       ")");
        if (ahead > 0) {
            const std::span<const CDynArray* const> next = frames.Next(i);
            target.AnnounceFrames(index, next, layout,
                                  i + 1 + next.size() >= source.GetFrameCount());
        }
        if (!target.WriteFrameIn(layout, frames.Frame(i), source.GetFrameBytes(), index))
            failed = m_cancel = true;
        SetGaugePos(index);
        PumpMessages();
    }
    // The frames read ahead go with this call: a job that ended early announces that
    // none of them comes.
    if (ahead > 0 && source.GetFrameCount() > 0)
        target.AnnounceFrames(ClampToInt(source.GetFrameCount()), {}, layout, true);
    SetGaugePos(0);
    SetCaptionText("");
    return EndOfJob(failed);
}

JobStatus CConvEngine::EndOfJob(bool failed) const {
    return failed ? JobStatus::Failed : m_cancel ? JobStatus::Cancelled : JobStatus::Done;
}

JobFlagsClaim::JobFlagsClaim(CConvEngine& engine, const JobStart& start)
    : m_engine(engine), m_start(start) {
    if ((start.video && !engine.m_video_free) || (start.sound && !engine.m_sound_free) ||
        (start.interleave && !engine.m_interleave_free)) {
        engine.Warn(start.refusal);
        return;
    }
    SetNeededFlags(engine, start, false);
    m_taken = true;
}

JobFlagsClaim::~JobFlagsClaim() {
    if (m_taken)
        SetNeededFlags(m_engine, m_start, true);
}

LentJobContext::LentJobContext(CConvEngine& engine, JobGauge* gauge, JobCaption* caption)
    : m_engine(engine) {
    engine.m_gauge = gauge;
    engine.m_caption = caption;
}

LentJobContext::~LentJobContext() {
    m_engine.m_gauge = nullptr;
    m_engine.m_caption = nullptr;
}

CConvEngine& Engine() {
    static CConvEngine engine;
    return engine;
}
