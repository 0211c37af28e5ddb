#pragma once
// The script reader. A script is a list of statements
//     name ( argument { , argument } ) ;
// of single words. Each statement is handed to ExecuteStatement the moment its
// closing parenthesis is read; a statement that fails ends the parse there.
// Neither entry point sets the first line number: the caller sets
// ScriptState().line beforehand (0 for a whole text).
//
// Both return true when nothing was reported during the parse.

#include <cstddef>
#include <cstdio>

bool ParseScriptFile(std::FILE* file); // from its current position to its end
bool ParseScriptText(const char* text, std::size_t length);
