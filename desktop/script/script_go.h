#pragma once
// A Script-window run, apart from the widgets: the job-free flags checked before
// the script log is opened and taken after it, the log header, the script warning
// handler installed for the run, the settings synchronised, the window's view,
// gauge and caption lent to the engine, the check pass and, only when it passes,
// the execution pass; and on every path that installed the handler the same
// clean-up, which gives everything back.

#include <ctime>
#include <functional>
#include <string>

#include "engine/conv_engine.h"
#include "engine/script_run_context.h"

// What a run of the edit text reads: its bytes (carriage returns made blanks) and
// the line of its first character, so that messages and highlights name the
// editor's own lines.
struct ScriptRunText {
    std::string bytes;
    int firstLine = 0;
    // The file the text is loaded from and saved to ("" for a script never saved):
    // no statement may write it, or closing the window would lose the script.
    std::string file;
};

// The window a run belongs to.
class ScriptGoWindow {
public:
    virtual ~ScriptGoWindow() = default;
    // Go disabled and Cancel enabled while running; the other way round after.
    virtual void ShowRunning(bool running) = 0;
    virtual ScriptLineView* LineView() = 0;
    virtual JobGauge* Gauge() = 0;
    virtual JobCaption* Caption() = 0;
    // Removes the run's marking: the editor's selection, or the viewer's highlight.
    virtual void ClearRunHighlight() = 0;
    // The file shown read-only, which runs from disk; empty in edit mode.
    virtual std::string ViewerPath() const = 0;
    // Edit mode: the selected text, or the whole text when nothing is selected;
    // the selection is removed.
    virtual ScriptRunText TakeRunText() = 0;
};

struct ScriptGoSettings {
    bool logOn = false;
    std::string logFile;
    std::function<void()> syncParameters;
    std::function<std::tm()> localTime; // the moment the log header shows
    ScriptCommandDispatcher commands;   // empty: the command table
};

enum class ScriptGoStatus {
    Refused,         // a job-free flag was taken: nothing happened
    LogNotOpened,    // logging is on and the log could not be opened: nothing happened
    CannotOpen,      // the viewer's file could not be opened for the run
    CheckFailed,     // the check pass reported an error; nothing was executed
    ExecutionFailed, // the execution pass reported an error or a statement failed
    Done,
};

ScriptGoStatus RunScriptGo(CConvEngine& engine, const ScriptGoSettings& settings,
                           ScriptGoWindow& window);

// The local time now, for the log header.
std::tm LocalTimeNow();
