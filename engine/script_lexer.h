#pragma once
// The script scanner: words, the four punctuation tokens, the reserved "{", "}" and
// "@", and any other byte as an unexpected character. Blanks, tabs, newlines and
// comments ("#" through the next newline) are skipped. A NUL byte ends the text.

#include <cstddef>
#include <cstdio>
#include <string>

#include "engine/script_parse_state.h"

enum class ScriptToken {
    Word,
    OpenParen,
    CloseParen,
    Comma,
    Semicolon,
    Reserved,
    Unexpected, // also a word longer than the reader takes
    End,
};

bool IsScriptWordChar(int c);

class ScriptLexer {
public:
    // A file read from its current position; a carriage return before a line feed
    // is dropped, as a text-mode read would.
    ScriptLexer(ScriptParseState& state, std::FILE* file);
    ScriptLexer(ScriptParseState& state, const char* text, std::size_t length);

    // The next token; its text goes to the state's tokenText and line is kept.
    ScriptToken Next();

private:
    static constexpr int kEnd = -1;
    static constexpr int kNothing = -2;

    int Read();
    void GiveBack(int c);
    int ReadSource();

    ScriptParseState& m_state;
    std::FILE* m_file = nullptr;
    const unsigned char* m_cursor = nullptr;
    const unsigned char* m_end = nullptr;
    int m_fileLookahead = kNothing;
    std::string m_pushback; // read again first, from the back
    // Everything still to be read before the end of input is in the pushback and
    // holds no newline, so a "#" cannot start a comment any more. Spares rescanning
    // the rest of the text for every "#" of an unterminated last line.
    bool m_noNewlineToEnd = false;
    bool m_ended = false;
};
