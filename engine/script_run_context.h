#pragma once
// What one script run works with, made by whoever starts the run and handed down
// to the reader, the executor and every command: the engine whose jobs the
// statements run, the reader's parse state, and where refused words go.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/file_identity.h"
#include "words/script_keywords.h"

class CConvEngine;
struct ScriptParseState;
struct ScriptRunContext;

// Runs one statement (words[0] is the command name); false ends the script run.
using ScriptCommandDispatcher =
    std::function<bool(ScriptRunContext& run, std::span<const std::string> words)>;

struct ScriptRunContext {
    // dispatch empty: the statements go to the command table (DispatchScriptCommand).
    // A test gives its own to see what would run.
    ScriptRunContext(CConvEngine& runEngine, ScriptParseState& runState,
                     ScriptCommandDispatcher commands = {})
        : engine(runEngine), state(runState), dispatch(std::move(commands)) {}

    CConvEngine& engine;
    ScriptParseState& state;
    // Shown as they are, until the reader makes them name the running statement
    // for the length of a parse.
    ScriptWordErrorReporter* wordErrors = &DefaultScriptWordErrorReporter();
    ScriptCommandDispatcher dispatch;
    // The script file that runs, when the run reads one: no statement may write it.
    std::optional<FileIdentity> scriptFile;
    // A statement of this run is running (the executor sets it for the statement's
    // length): warnings raised then name the statement.
    bool statementRunning = false;

    ScriptWordErrorReporter& WordErrors() const { return *wordErrors; }
};
