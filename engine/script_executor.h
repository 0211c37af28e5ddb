#pragma once
// Between the script reader and the commands: the two-pass rule, the one reporter
// of script errors, and the warning handler that turns warnings raised while a
// statement runs into script errors.

#include <cstdint>
#include <span>
#include <string>

#include "engine/script_run_context.h"

// Called by the reader for every complete statement. In the check pass nothing
// runs; otherwise the statement's lines are shown and the run's commands run it,
// and a false result sets the parse state's stop flag.
void ExecuteStatement(ScriptRunContext& run, std::span<const std::string> words,
                      std::int32_t firstLine, std::int32_t lastLine);

// Forms of ReportScriptError.
inline constexpr char kScriptArgumentForm = 'a';  // "Line %ld: %s in function '%s'"
inline constexpr char kScriptStatementForm = 'o'; // "Line %ld: %s"
inline constexpr char kScriptTokenForm = 's';     // "Line %ld: %s at '%s'"

// Shows the message through DefaultWarningHandler (never the installed handler)
// while the lines concerned are highlighted, and marks the parse as failed.
void ReportScriptError(ScriptRunContext& run, const char* text, char form);

// "'%s' with %d arguments: Unknown function", in the statement form.
void ReportUnknownScriptCommand(ScriptRunContext& run, std::span<const std::string> words);

// A statement of some run is running (a parse is then under way).
bool ScriptStatementRunning();

// A ContextWarningHandler for the length of a Script-window run, installed with
// the run's context: the text becomes an error of the run's statement that is
// running (shown as it is when none runs).
int ScriptWarningHandler(void* run, const char* text);
