/*
 * Runs a script from start to finish: it refuses while a job flag is taken, opens the log if
 * asked, and then sets up a RunFrame, under which the script is checked and executed. The script
 * comes from the window's text or, when the window names a viewer file, from disk; both ways share
 * CheckThenExecute and supply only the pass. The engine borrows the window's view, gauge and
 * caption for the run, and RunFrame's destructor takes them back.
 */
#include "desktop/script/script_go.h"

#include <cstdio>
#include <optional>

#include "desktop/script/script_log_header.h"
#include "engine/script_executor.h"
#include "engine/script_log.h"
#include "engine/script_parse_state.h"
#include "engine/script_run.h"
#include "platform/stdio_file.h"
#include "platform/warning.h"

namespace {

bool JobFlagsFree(const CConvEngine& engine) {
    return engine.m_video_free && engine.m_sound_free && engine.m_interleave_free;
}

// From the handler's installation to the clean-up: whatever way the run ends
// (an error, a cancel, a command that throws), the engine's fields that point to
// the window are cleared first, then the window is idle again, the flags are
// back, the log is closed and the default handler is in force.
class RunFrame {
public:
    RunFrame(ScriptRunContext& run, ScriptGoWindow& window)
        : m_engine(run.engine), m_window(window) {
        SetWarningHandler(ScriptWarningHandler, &run);
    }
    ~RunFrame() {
        m_engine.m_script_view = nullptr;
        m_engine.m_gauge = nullptr;
        m_engine.m_caption = nullptr;
        m_window.ClearRunHighlight();
        m_window.ShowRunning(false);
        m_flags.reset();
        CloseScriptLog();
        ResetWarningHandler();
    }
    // A copy would run the clean-up twice.
    RunFrame(const RunFrame&) = delete;
    RunFrame& operator=(const RunFrame&) = delete;

    // Separate from the constructor so that a refusal can be returned; the frame exists by then,
    // so its clean-up still runs and closes the log.
    bool TakeFlags() {
        m_flags.emplace(m_engine, kScriptRunStart);
        return m_flags->Taken();
    }

private:
    CConvEngine& m_engine;
    ScriptGoWindow& m_window;
    std::optional<JobFlagsClaim> m_flags;
};

// The check pass and, only when it reported nothing, the execution pass; pass
// runs one of them over the script.
template <typename Pass>
ScriptGoStatus CheckThenExecute(ScriptRunContext& run, ScriptGoWindow& window, Pass pass) {
    run.engine.m_check_only = true;
    if (!pass(true))
        return ScriptGoStatus::CheckFailed;
    run.engine.m_check_only = false;
    const bool reported = pass(false);
    window.ClearRunHighlight();
    // A pass can return true and still have set stop, so Done needs both conditions.
    return reported && !run.state.stop ? ScriptGoStatus::Done : ScriptGoStatus::ExecutionFailed;
}

ScriptGoStatus RunFile(ScriptRunContext& run, ScriptGoWindow& window, const std::string& path) {
    window.ClearRunHighlight();
    const StdioFile file = OpenStdioFile(path, "r");
    if (!file) {
        ReportWarningText("Cannot open %s", path.c_str());
        return ScriptGoStatus::CannotOpen;
    }
    return CheckThenExecute(run, window, [&](bool check) {
        // The check pass has already read from the stream, so execution must go back to its start.
        if (!check)
            std::rewind(file.get());
        return RunScriptFile(run, file.get(), 0);
    });
}

ScriptGoStatus RunText(ScriptRunContext& run, ScriptGoWindow& window) {
    // Taken once for both passes: taking the text removes the selection, so a second call could
    // check the selected lines and then execute the whole script.
    const ScriptRunText text = window.TakeRunText();
    if (!text.file.empty())
        run.scriptFile = IdentityOf(text.file);
    const auto length = static_cast<std::uint32_t>(text.bytes.size());
    return CheckThenExecute(run, window, [&](bool) {
        return RunScriptText(run, text.bytes.data(), length, text.firstLine);
    });
}

} // namespace

ScriptGoStatus RunScriptGo(CConvEngine& engine, const ScriptGoSettings& settings,
                           ScriptGoWindow& window) {
    // Tested before the log is opened, so that a refused run leaves the log alone; TakeFlags makes
    // the actual claim later.
    if (!JobFlagsFree(engine)) {
        engine.Warn(kScriptRunStart.refusal);
        return ScriptGoStatus::Refused;
    }
    if (settings.logOn) {
        // An empty file name counts as a failure to open, without trying.
        if (settings.logFile.empty() || !OpenScriptLog(settings.logFile.c_str())) {
            ReportWarningText("Cannot open script log file \"%s\".", settings.logFile.c_str());
            return ScriptGoStatus::LogNotOpened;
        }
        const std::tm now = settings.localTime ? settings.localTime() : LocalTimeNow();
        WriteScriptLog(ScriptLogHeader(now).c_str());
    }
    // Locals are destroyed in reverse order, so running ends first, then frame, and only then run,
    // to which the warning handler was given a pointer.
    ScriptParseState state;
    ScriptRunContext run(engine, state, settings.commands);
    RunFrame frame(run, window);
    if (!frame.TakeFlags())
        return ScriptGoStatus::Refused;
    // Calling an empty std::function would throw, so the callback is optional only through this
    // test.
    if (settings.syncParameters)
        settings.syncParameters();
    window.ShowRunning(true);
    const RunningJob running(engine);
    engine.m_script_view = window.LineView();
    engine.m_gauge = window.Gauge();
    engine.m_caption = window.Caption();
    const std::string viewerPath = window.ViewerPath();
    return viewerPath.empty() ? RunText(run, window) : RunFile(run, window, viewerPath);
}

std::tm LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's struct instead of a static buffer shared with other callers.
    localtime_r(&now, &local);
    return local;
}
