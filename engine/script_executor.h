#pragma once
// Between the script reader and the commands: the two-pass rule, the one reporter
// of script errors, and the warning handler that turns warnings raised while a
// statement runs into script errors.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

// Runs one statement (words[0] is the command name); false ends the script run.
using ScriptCommandDispatcher = std::function<bool(std::span<const std::string> words)>;

// Installs the command dispatcher; an empty one restores the default, which
// knows no command and reports each as unknown.
void SetScriptCommandDispatcher(ScriptCommandDispatcher dispatcher);

// Called by the reader for every complete statement. In the check pass nothing
// runs; otherwise the statement's lines are shown and the dispatcher runs it, and
// a false result sets the parse state's stop flag.
void ExecuteStatement(std::span<const std::string> words, std::int32_t firstLine,
                      std::int32_t lastLine);

// Forms of ReportScriptError.
inline constexpr char kScriptArgumentForm = 'a';  // "Line %ld: %s in function '%s'"
inline constexpr char kScriptStatementForm = 'o'; // "Line %ld: %s"
inline constexpr char kScriptTokenForm = 's';     // "Line %ld: %s at '%s'"

// Shows the message through DefaultWarningHandler (never the installed handler)
// while the lines concerned are highlighted, and marks the parse as failed.
void ReportScriptError(const char* text, char form);

// "'%s' with %d arguments: Unknown function", in the statement form.
void ReportUnknownScriptCommand(std::span<const std::string> words);

// A WarningHandler for the length of a Script-window run.
int ScriptWarningHandler(const char* text);
