#pragma once
// One pass of a script. Every pass starts from the codec's built-in tables and
// leaves the program's own tables as they were, whatever the pass did to them, so
// a script's SetQ lasts until the end of that pass only. The caller sets the
// engine's check-only flag before each pass; the run's engine, state and commands
// are those of the context given.
//
// firstLine is the line number of the text's first line, counted from 0: 0 for a
// whole script, the line of a selection's first character for a selection.
// Both return true when the pass reported no error.

#include <cstdint>
#include <cstdio>

#include "engine/script_run_context.h"

bool RunScriptFile(ScriptRunContext& run, std::FILE* script, int firstLine);
// The whole text is read, however long: a long text is never cut at 65,535 bytes.
bool RunScriptText(ScriptRunContext& run, const char* text, std::uint32_t length, int firstLine);
