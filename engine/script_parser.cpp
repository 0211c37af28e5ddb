#include "engine/script_parser.h"

#include "engine/script_executor.h"
#include "engine/script_lexer.h"
#include "engine/script_parse_state.h"
#include "words/script_keywords.h"

namespace {

// Where the reader stands in the grammar.
enum class At {
    Between,    // between statements: a name or the end may come
    AfterName,  // "("
    AfterOpen,  // the first argument
    AfterArg,   // "," or ")"
    AfterComma, // the next argument
    AfterClose, // ";"
};

// After a syntax error nothing more is reported until three tokens have been
// accepted again.
constexpr int kSilentTokens = 3;

bool g_parsing = false;

void ReportWordMiss(const char* text) {
    ReportScriptError(text, kScriptArgumentForm);
}

// For the length of a parse, words that the commands' parsers refuse name the
// running statement.
class ParseScope {
public:
    ParseScope() : m_previous(GetScriptWordErrorReporter()) {
        g_parsing = true;
        SetScriptWordErrorReporter(ReportWordMiss);
    }
    ~ParseScope() {
        SetScriptWordErrorReporter(m_previous);
        g_parsing = false;
    }
    ParseScope(const ParseScope&) = delete;
    ParseScope& operator=(const ParseScope&) = delete;

private:
    ScriptWordErrorReporter m_previous;
};

void TakeName(ScriptParseState& s) {
    s.words.clear();
    s.words.push_back(s.tokenText);
    s.startLine = s.line;
    s.commandName = s.tokenText;
}

void TakeArgument(ScriptParseState& s) {
    if (s.words.size() < kScriptMaxWords)
        s.words.push_back(s.tokenText);
    else
        ReportScriptError("too many arguments", kScriptTokenForm);
}

// Runs the statement just closed; false when the parse is to end.
bool RunStatement(ScriptParseState& s) {
    s.endLine = s.line;
    ExecuteStatement(s.words, s.startLine, s.line);
    s.words.clear();
    return !s.stop;
}

bool Parse(ScriptLexer& lexer) {
    // A statement must not start another parse: it would overwrite the words it
    // is running on.
    if (g_parsing)
        return false;
    ParseScope scope;
    ScriptParseState& s = ScriptState();
    s.failed = false;
    s.stop = false;
    s.words.clear();

    At at = At::Between;
    int silence = 0; // tokens still to accept before the next error is reported
    bool haveToken = false;
    ScriptToken token = ScriptToken::End;
    for (;;) {
        if (!haveToken) {
            token = lexer.Next();
            haveToken = true;
        }
        bool accepted = true;
        switch (at) {
        case At::Between:
            if (token == ScriptToken::End)
                return !s.failed;
            if (token == ScriptToken::Word) {
                TakeName(s);
                at = At::AfterName;
            } else {
                accepted = false;
            }
            break;
        case At::AfterName:
            accepted = token == ScriptToken::OpenParen;
            if (accepted)
                at = At::AfterOpen;
            break;
        case At::AfterOpen:
        case At::AfterComma:
            accepted = token == ScriptToken::Word;
            if (accepted) {
                TakeArgument(s);
                at = At::AfterArg;
            }
            break;
        case At::AfterArg:
            if (token == ScriptToken::Comma) {
                at = At::AfterComma;
            } else if (token == ScriptToken::CloseParen) {
                if (!RunStatement(s))
                    return !s.failed;
                at = At::AfterClose;
            } else {
                accepted = false;
            }
            break;
        case At::AfterClose:
            accepted = token == ScriptToken::Semicolon;
            if (accepted)
                at = At::Between;
            break;
        }
        if (accepted) {
            haveToken = false;
            if (silence > 0)
                --silence;
            continue;
        }
        if (silence == kSilentTokens) {
            // Nothing accepted since the last error: drop the token and look on.
            haveToken = false;
            continue;
        }
        if (silence == 0)
            ReportScriptError("syntax error", kScriptTokenForm);
        // Abandon the statement and take up the same token between statements.
        silence = kSilentTokens;
        s.words.clear();
        at = At::Between;
    }
}

} // namespace

bool ParseScriptFile(std::FILE* file) {
    ScriptLexer lexer(ScriptState(), file);
    return Parse(lexer);
}

bool ParseScriptText(const char* text, std::size_t length) {
    ScriptLexer lexer(ScriptState(), text, length);
    return Parse(lexer);
}
