/*
 * Checks how errors and warnings raised by a script become message boxes, and when they end a run.
 * Some tests fill the parse state by hand and report directly; the others parse a short text with
 * a dispatcher that warns, refuses words or fails. Both ways meet in the fixture's run context,
 * whose state supplies the line, statement name and token put into each message. Lines in that
 * state count from zero, while messages count from one.
 */
#include "engine/script_executor.h"

#include <string>
#include <vector>

#include "script_test_support.h"
#include "words/script_keywords.h"

namespace {

using Strings = std::vector<std::string>;

class ScriptErrors : public ScriptFixture {
protected:
    // Line, startLine and endLine all differ, so a message or highlight shows which of them it was
    // built from. The view is set so that highlighting is recorded among the events.
    void SetState() {
        ScriptParseState& s = state;
        s.line = 9;
        s.startLine = 4;
        s.endLine = 6;
        s.tokenText = "tok";
        s.commandName = "MakeV";
        s.failed = false;
        Engine().m_script_view = &view;
    }
};

TEST_F(ScriptErrors, ThreeFormsWithTheirHighlights) {
    SetState();
    ReportScriptError(run, "Undefined frame rate: 9fps", kScriptArgumentForm);
    ReportScriptError(run, "'Foo' with 2 arguments: Unknown function", kScriptStatementForm);
    ReportScriptError(run, "syntax error", kScriptTokenForm);
    // The argument and statement forms use the statement's lines: 4-6 is highlighted and 4 + 1 = 5
    // is printed. The token form uses the current line, 9, printed as 10. Each box comes between
    // show and clear, so the lines are still marked while it is open.
    EXPECT_EQ(events,
              (Strings{"show 4-6", "box Line 5: Undefined frame rate: 9fps in function 'MakeV'",
                       "clear", "show 4-6", "box Line 5: 'Foo' with 2 arguments: Unknown function",
                       "clear", "show 9-9", "box Line 10: syntax error at 'tok'", "clear"}));
    EXPECT_TRUE(state.failed);
}

// Global because the handler is a plain function without a context argument; a test must clear it
// before use.
std::vector<std::string> g_handled;
int RecordingHandler(const char* text) {
    g_handled.emplace_back(text);
    return 0;
}

TEST_F(ScriptErrors, ReportsBypassTheInstalledHandler) {
    SetState();
    g_handled.clear();
    SetWarningHandler(RecordingHandler);
    ReportScriptError(run, "syntax error", kScriptTokenForm);
    EXPECT_TRUE(g_handled.empty());
    EXPECT_EQ(ui.boxes, Strings{"Line 10: syntax error at 'tok'"});
}

TEST_F(ScriptErrors, MessagesAreFormedInFull) {
    SetState();
    // 199 characters is the longest word the parser accepts. The lengths show that neither message
    // is cut to a fixed buffer.
    const std::string word(199, 'w'), name(127, 'n'), text(5000, 't');
    state.commandName = name;
    state.tokenText = word;
    ReportScriptError(run, text.c_str(), kScriptArgumentForm);
    ReportScriptError(run, text.c_str(), kScriptTokenForm);
    EXPECT_EQ(ui.boxes, (Strings{"Line 5: " + text + " in function '" + name + "'",
                                 "Line 10: " + text + " at '" + word + "'"}));
}

TEST_F(ScriptErrors, WarningsDuringAStatementNameIt) {
    // The handler gets the run context so that it can find the name and first line of the
    // statement in progress.
    SetWarningHandler(ScriptWarningHandler, &run);
    SetDispatcher([](std::span<const std::string> words) {
        ReportWarning("Frame 3 is too large");
        return words[0] == "Go";
    });
    // The warning does not stop the run; the statement's own result does.
    EXPECT_FALSE(ParseText("\nGo(a);\nGo(\nb);\nStop(c);\nGo(d);"));
    EXPECT_EQ(ui.boxes, (Strings{"Line 2: Frame 3 is too large in function 'Go'",
                                 "Line 3: Frame 3 is too large in function 'Go'",
                                 "Line 5: Frame 3 is too large in function 'Stop'"}));
}

TEST_F(ScriptErrors, RefusedWordsDuringAParseNameTheStatement) {
    SetDispatcher([this](std::span<const std::string> words) {
        std::uint32_t speed = 0;
        double fps = 0;
        // Both words are parsed before the results are combined. Joined directly with &&, a bad
        // speed would hide the message for a bad frame rate.
        const bool a = ParseCdromSpeed(&speed, words[1].c_str(), run.WordErrors());
        const bool b = ParseFrameRate(&fps, words[2].c_str(), run.WordErrors());
        return a && b;
    });
    // The first statement passes, the second fails on both words, and the third, on the same line,
    // is never run, so x3 and 1fps go unreported.
    EXPECT_FALSE(ParseText("MakeV(x2,15fps);\n\nMakeV(X2,12fps);MakeV(x3,1fps);"));
    EXPECT_EQ(ui.boxes, (Strings{"Line 3: Undefined CD-ROM speed: X2 in function 'MakeV'",
                                 "Line 3: Undefined frame rate: 12fps in function 'MakeV'"}));
    // Outside a parse the same miss is a plain warning.
    ui.boxes.clear();
    std::uint32_t speed = 0;
    EXPECT_FALSE(ParseCdromSpeed(&speed, "X2", run.WordErrors()));
    EXPECT_EQ(ui.boxes, Strings{"Undefined CD-ROM speed: X2"});
}

TEST_F(ScriptErrors, WithoutCommandsEveryStatementIsUnknown) {
    SetDispatcher(nullptr);
    EXPECT_FALSE(ParseText("\n makev(a, b, c);\nMakeV(d);"));
    // The name is shown as written, and the first unknown statement ends the run, so MakeV(d)
    // gives no second message.
    EXPECT_EQ(ui.boxes, Strings{"Line 2: 'makev' with 3 arguments: Unknown function"});
}

TEST_F(ScriptErrors, ExecutionPassRunsUpToTheFirstFailure) {
    SetDispatcher([this](std::span<const std::string> words) {
        statements.push_back(words[0]);
        if (words[0] == "Bad") {
            // The dispatcher reports the failure itself; its false result only stops the reading,
            // which keeps C from running.
            ReportUnknownScriptCommand(run, words);
            return false;
        }
        return true;
    });
    EXPECT_FALSE(ParseText("A(x);\nBad(y,z);\nC(w);"));
    EXPECT_EQ(statements, (Strings{"A", "Bad"}));
    EXPECT_EQ(ui.boxes, Strings{"Line 2: 'Bad' with 2 arguments: Unknown function"});
}

TEST_F(ScriptErrors, CheckPassWithAnErrorInTheLastStatementRunsNothing) {
    // The starter runs the execution pass only after a clean check pass.
    Engine().m_check_only = true;
    // A and B are complete before the error at w, yet neither is dispatched. In an execution pass
    // they would have run before the error was found.
    const std::string text = "A(x);\nB(y);\nC(z w);";
    const bool checked = ParseText(text);
    EXPECT_FALSE(checked);
    EXPECT_TRUE(statements.empty());
    EXPECT_EQ(ui.boxes, Strings{"Line 3: syntax error at 'w'"});
    EXPECT_TRUE(Engine().m_check_only);
}

} // namespace
