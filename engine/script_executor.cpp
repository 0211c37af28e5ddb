/*
 * Runs one script statement at a time and turns its failures into reports that name the script
 * line. ExecuteStatement marks the run as having a statement under way, dispatches it, and sets
 * the stop flag when the result is false. While that mark is set, ScriptWarningHandler sends
 * warnings through ReportScriptError, which adds the line and the command and marks the parse as
 * failed. Outside a statement the same handler passes the text on unchanged.
 */
#include "engine/script_executor.h"

#include <string>

#include "engine/conv_engine.h"
#include "engine/script_commands.h"
#include "engine/script_parse_state.h"
#include "platform/warning.h"

namespace {

std::string LinePrefix(std::int32_t line) {
    return "Line " + std::to_string(static_cast<std::int64_t>(line) + 1) + ": ";
}

// Statements running, of any run: one parse runs at a time in the whole program.
int g_statements_running = 0;

// Restores the earlier flag instead of clearing it, so a statement nested in the same run does not
// end the outer one's mark. Being a destructor's work, this also happens if the dispatch throws.
class StatementScope {
public:
    explicit StatementScope(ScriptRunContext& run) : m_run(run), m_previous(run.statementRunning) {
        run.statementRunning = true;
        ++g_statements_running;
    }
    ~StatementScope() {
        --g_statements_running;
        m_run.statementRunning = m_previous;
    }
    StatementScope(const StatementScope&) = delete;
    StatementScope& operator=(const StatementScope&) = delete;

private:
    ScriptRunContext& m_run;
    bool m_previous;
};

} // namespace

bool ScriptStatementRunning() {
    return g_statements_running > 0;
}

void ExecuteStatement(ScriptRunContext& run, std::span<const std::string> words,
                      std::int32_t firstLine, std::int32_t lastLine) {
    // Cleared in the check pass too, so a stop left by an earlier statement does not carry over.
    run.state.stop = false;
    if (run.engine.m_check_only)
        return;
    run.engine.ShowLines(firstLine, lastLine);
    const StatementScope statement(run);
    // A run with its own dispatch function uses that in place of the command table.
    const bool done = run.dispatch ? run.dispatch(run, words) : DispatchScriptCommand(run, words);
    if (!done)
        run.state.stop = true;
}

// The form picks both the line and the ending: the argument and statement forms use the
// statement's first line, the token form the line the lexer has reached. A null text counts as
// empty.
void ReportScriptError(ScriptRunContext& run, const char* text, char form) {
    ScriptParseState& state = run.state;
    CConvEngine& engine = run.engine;
    const std::string body = text ? text : "";
    std::string message;
    switch (form) {
    case kScriptArgumentForm:
        engine.ShowLines(state.startLine, state.endLine);
        message = LinePrefix(state.startLine) + body + " in function '" + state.commandName + "'";
        break;
    case kScriptTokenForm:
        engine.ShowLines(state.line, state.line);
        message = LinePrefix(state.line) + body + " at '" + state.tokenText + "'";
        break;
    default: // kScriptStatementForm
        engine.ShowLines(state.startLine, state.endLine);
        message = LinePrefix(state.startLine) + body;
        break;
    }
    // Calling the installed handler here could lead back through ScriptWarningHandler into this
    // function without end.
    DefaultWarningHandler(message.c_str());
    engine.ClearLines();
    state.failed = true;
}

void ReportUnknownScriptCommand(ScriptRunContext& run, std::span<const std::string> words) {
    const std::string name = words.empty() ? std::string() : words[0];
    // The name is not an argument: a statement of three words is reported with 2.
    const std::size_t arguments = words.empty() ? 0 : words.size() - 1;
    ReportScriptError(
        run,
        ("'" + name + "' with " + std::to_string(arguments) + " arguments: Unknown function")
            .c_str(),
        kScriptStatementForm);
}

// The context must be the ScriptRunContext of the run, since the cast cannot check it.
int ScriptWarningHandler(void* context, const char* text) {
    ScriptRunContext& run = *static_cast<ScriptRunContext*>(context);
    if (run.statementRunning)
        ReportScriptError(run, text, kScriptArgumentForm);
    else
        DefaultWarningHandler(text);
    return 1;
}
