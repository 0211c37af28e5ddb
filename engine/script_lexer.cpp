/*
 * Splits script text, from a file or from memory, into tokens for the parser. Characters rise from
 * ReadSource through Read, which serves given back characters first and counts lines, to Next,
 * which builds the token and leaves its text in the shared parse state. GiveBack undoes a Read,
 * line count included, so looking ahead never shifts the line that errors report. Once the end is
 * met, each later call of Next returns End again.
 */
#include "engine/script_lexer.h"

#include <algorithm>

// Takes an int so that the end mark can be tested like a character. A minus sign is no word
// character: "a-b" gives the word "a", an unexpected "-" and the word "b".
bool IsScriptWordChar(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == ':' || c == '\\' || c == '_' || c == '~' || c == '/';
}

ScriptLexer::ScriptLexer(ScriptParseState& state, std::FILE* file) : m_state(state), m_file(file) {}

// A null text leaves both pointers null, which reads as an empty script whatever the length.
ScriptLexer::ScriptLexer(ScriptParseState& state, const char* text, std::size_t length)
    : m_state(state), m_cursor(reinterpret_cast<const unsigned char*>(text)),
      m_end(m_cursor ? m_cursor + length : nullptr) {}

int ScriptLexer::ReadSource() {
    if (!m_file)
        return m_cursor != m_end ? *m_cursor++ : kEnd;
    int c;
    if (m_fileLookahead != kNothing) {
        c = m_fileLookahead;
        m_fileLookahead = kNothing;
    } else {
        c = std::getc(m_file);
    }
    // A carriage return is dropped only before a newline. Otherwise the character read after it
    // waits in m_fileLookahead for the next call, where it goes through this same test.
    if (c == '\r') {
        const int next = std::getc(m_file);
        if (next == '\n')
            return '\n';
        m_fileLookahead = next;
    }
    return c == EOF ? kEnd : c;
}

int ScriptLexer::Read() {
    int c;
    if (!m_pushback.empty()) {
        // Without the cast, a byte above 127 could come back negative and no longer equal the
        // value first read.
        c = static_cast<unsigned char>(m_pushback.back());
        m_pushback.pop_back();
    } else {
        c = ReadSource();
    }
    if (c == '\n')
        ++m_state.line;
    return c;
}

// The last character given back is the first read again, so several must be given back in reverse
// order.
void ScriptLexer::GiveBack(int c) {
    if (c == kEnd)
        return; // the source stays at its end
    if (c == '\n')
        --m_state.line;
    m_pushback.push_back(static_cast<char>(c));
}

ScriptToken ScriptLexer::Next() {
    std::string& text = m_state.tokenText;
    for (;;) {
        if (m_ended) {
            text.clear();
            return ScriptToken::End;
        }
        const int c = Read();
        // A zero byte ends the script just as the real end does, even if more text follows it.
        if (c == kEnd || c == '\0') {
            m_ended = true;
            m_pushback.clear();
            continue;
        }
        if (IsScriptWordChar(c)) {
            text.assign(1, static_cast<char>(c));
            int d;
            while (IsScriptWordChar(d = Read()))
                text.push_back(static_cast<char>(d));
            // The character that ended the word may be a newline or a bracket that the next call
            // needs. An overlong word is still taken whole, so the rest of it does not turn up as
            // a second word.
            GiveBack(d);
            return text.size() <= kScriptMaxWordLength ? ScriptToken::Word
                                                       : ScriptToken::Unexpected;
        }
        if (c == '#' && !m_noNewlineToEnd) {
            std::string body;
            int d;
            while ((d = Read()) != kEnd && d != '\0' && d != '\n')
                body.push_back(static_cast<char>(d));
            if (d == '\n')
                continue; // a comment, newline counted
            // No newline before the end: only the "#" is taken.
            GiveBack(d);
            // The body goes back last character first, to be read again in its own order. "# ab"
            // without a newline thus gives an unexpected "#", then the word "ab", then the end.
            std::for_each(body.rbegin(), body.rend(),
                          [this](char b) { GiveBack(static_cast<unsigned char>(b)); });
            // Any later "#" now skips the search for a newline, which would read to the end again
            // in vain.
            m_noNewlineToEnd = true;
        }
        switch (c) {
        case ' ':
        case '\t':
        case '\n':
            continue;
        case '(':
            text = "(";
            return ScriptToken::OpenParen;
        case ')':
            text = ")";
            return ScriptToken::CloseParen;
        case ',':
            text = ",";
            return ScriptToken::Comma;
        case ';':
            text = ";";
            return ScriptToken::Semicolon;
        case '{':
        case '}':
        case '@':
            text.assign(1, static_cast<char>(c));
            return ScriptToken::Reserved;
        default:
            text.assign(1, static_cast<char>(c));
            return ScriptToken::Unexpected;
        }
    }
}
