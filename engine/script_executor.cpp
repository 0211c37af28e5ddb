#include "engine/script_executor.h"

#include <string>
#include <utility>

#include "engine/conv_engine.h"
#include "engine/script_parse_state.h"
#include "platform/warning.h"

namespace {

bool UnknownCommand(std::span<const std::string> words) {
    ReportUnknownScriptCommand(words);
    return false;
}

ScriptCommandDispatcher& Dispatcher() {
    static ScriptCommandDispatcher dispatcher = UnknownCommand;
    return dispatcher;
}

std::string LinePrefix(std::int32_t line) {
    return "Line " + std::to_string(static_cast<std::int64_t>(line) + 1) + ": ";
}

} // namespace

void SetScriptCommandDispatcher(ScriptCommandDispatcher dispatcher) {
    Dispatcher() = dispatcher ? std::move(dispatcher) : UnknownCommand;
}

void ExecuteStatement(std::span<const std::string> words, std::int32_t firstLine,
                      std::int32_t lastLine) {
    ScriptParseState& state = ScriptState();
    state.stop = false;
    CConvEngine& engine = Engine();
    if (engine.m_check_only)
        return;
    engine.ShowLines(firstLine, lastLine);
    if (!Dispatcher()(words))
        state.stop = true;
}

void ReportScriptError(const char* text, char form) {
    ScriptParseState& state = ScriptState();
    CConvEngine& engine = Engine();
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
    DefaultWarningHandler(message.c_str());
    engine.ClearLines();
    state.failed = true;
}

void ReportUnknownScriptCommand(std::span<const std::string> words) {
    const std::string name = words.empty() ? std::string() : words[0];
    const std::size_t arguments = words.empty() ? 0 : words.size() - 1;
    ReportScriptError(
        ("'" + name + "' with " + std::to_string(arguments) + " arguments: Unknown function")
            .c_str(),
        kScriptStatementForm);
}

int ScriptWarningHandler(const char* text) {
    ReportScriptError(text, kScriptArgumentForm);
    return 1;
}
