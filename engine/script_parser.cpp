#include "engine/script_parser.h"

#include "engine/script_executor.h"
#include "engine/script_lexer.h"
#include "engine/script_parse_state.h"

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

// Words that the commands' parsers refuse name the running statement.
class StatementWordReporter : public ScriptWordErrorReporter {
public:
    explicit StatementWordReporter(ScriptRunContext& run) : m_run(run) {}
    void ReportWordError(const char* text) override {
        ReportScriptError(m_run, text, kScriptArgumentForm);
    }

private:
    ScriptRunContext& m_run;
};

// For the length of a parse the run's refused words name the statement.
class ParseScope {
public:
    explicit ParseScope(ScriptRunContext& run)
        : m_run(run), m_words(run), m_previous(run.wordErrors) {
        run.wordErrors = &m_words;
    }
    ~ParseScope() { m_run.wordErrors = m_previous; }
    ParseScope(const ParseScope&) = delete;
    ParseScope& operator=(const ParseScope&) = delete;

private:
    ScriptRunContext& m_run;
    StatementWordReporter m_words;
    ScriptWordErrorReporter* m_previous;
};

void TakeName(ScriptParseState& s) {
    s.words.clear();
    s.words.push_back(s.tokenText);
    s.startLine = s.line;
    s.commandName = s.tokenText;
}

void TakeArgument(ScriptRunContext& run) {
    ScriptParseState& s = run.state;
    if (s.words.size() < kScriptMaxWords)
        s.words.push_back(s.tokenText);
    else
        ReportScriptError(run, "too many arguments", kScriptTokenForm);
}

// Runs the statement just closed; false when the parse is to end.
bool RunStatement(ScriptRunContext& run) {
    ScriptParseState& s = run.state;
    s.endLine = s.line;
    ExecuteStatement(run, s.words, s.startLine, s.line);
    s.words.clear();
    return !s.stop;
}

bool Parse(ScriptRunContext& run, ScriptLexer& lexer) {
    // A statement must not start another parse: it would overwrite the words it
    // is running on.
    if (ScriptStatementRunning())
        return false;
    ParseScope scope(run);
    ScriptParseState& s = run.state;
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
                TakeArgument(run);
                at = At::AfterArg;
            }
            break;
        case At::AfterArg:
            if (token == ScriptToken::Comma) {
                at = At::AfterComma;
            } else if (token == ScriptToken::CloseParen) {
                if (!RunStatement(run))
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
            ReportScriptError(run, "syntax error", kScriptTokenForm);
        // Abandon the statement and take up the same token between statements.
        silence = kSilentTokens;
        s.words.clear();
        at = At::Between;
    }
}

} // namespace

bool ParseScriptFile(ScriptRunContext& run, std::FILE* file) {
    ScriptLexer lexer(run.state, file);
    return Parse(run, lexer);
}

bool ParseScriptText(ScriptRunContext& run, const char* text, std::size_t length) {
    ScriptLexer lexer(run.state, text, length);
    return Parse(run, lexer);
}
