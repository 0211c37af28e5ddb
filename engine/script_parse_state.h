#pragma once
// The script reader's one state, shared by the scanner, the parser and the error
// reporter; the starter of a run owns it. One parse runs at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A statement holds its name and at most 139 arguments.
inline constexpr std::size_t kScriptMaxWords = 140;
// Longest word the reader takes; a longer one is a syntax error.
inline constexpr std::size_t kScriptMaxWordLength = 199;

struct ScriptParseState {
    // Line of the token just read, counted from the first line number that the
    // caller sets before the parse; messages show it plus 1.
    std::int32_t line = 0;
    std::string tokenText;          // "" at the end of input
    std::vector<std::string> words; // the statement being read: name, then arguments
    std::int32_t startLine = 0;     // line of the statement's name
    std::int32_t endLine = 0;       // line of its closing parenthesis
    std::string commandName;        // the running statement's name, for messages
    bool failed = false;            // something was reported during this parse
    bool stop = false;              // the last statement failed: the parse ends

    std::int32_t wordCount() const { return static_cast<std::int32_t>(words.size()); }
};
