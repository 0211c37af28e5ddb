#pragma once
// The commands of the batch language. The statement executor hands every statement
// of an execution pass, with the run's context, to DispatchScriptCommand, which finds the command
// by its exact name and its word count, builds the media objects the command needs from its
// argument words, runs one engine job on them (or sets a Q matrix), destroys them, target before
// source, and returns the statement's result. A false result ends the script run.
//
// Words that a command looks up itself are reported all together, in word order,
// before the statement fails; writers built from words check their own.

#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "engine/script_run_context.h"

using ScriptWords = std::span<const std::string>;

// words[0] is the command name; the routine is reached only with the row's count.
using ScriptCommandRoutine = bool (*)(ScriptRunContext& run, ScriptWords words);

struct ScriptCommand {
    const char* name;
    std::size_t words; // the statement's word count, the name included
    ScriptCommandRoutine run;
};

inline constexpr std::size_t kScriptCommandCount = 38;
extern const std::array<ScriptCommand, kScriptCommandCount> ScriptCommandTable;

// The statement's result; an unknown name, or a known one with another word count,
// is reported as "'%s' with %d arguments: Unknown function".
bool DispatchScriptCommand(ScriptRunContext& run, ScriptWords words);

// Pack1ch to Pack32ch: words are the whole statement, channels 1, 2, 4, 8, 16 or 32.
bool RunPackCommand(ScriptRunContext& run, ScriptWords words, std::size_t channels);
