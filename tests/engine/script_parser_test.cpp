/*
 * Checks the script reader from single characters up to whole statements: which texts give which
 * statements, and which messages. A text goes through ParseText or ParseFile, the fixture's
 * dispatcher records each statement that runs, and the recording UI collects the boxes. A
 * statement runs as soon as its closing parenthesis is read, so a text may both run statements and
 * report errors. Both recorders keep adding up within a test, and a test that parses more than
 * once must clear whichever it compares.
 */
#include "engine/script_parser.h"

#include <string>
#include <vector>

#include "script_test_support.h"

namespace {

using Strings = std::vector<std::string>;

// One text with what it must produce. A statement is written as its name and arguments joined by
// single blanks, so A(b,c) becomes "A b c".
struct Case {
    const char* name;
    std::string text;
    Strings statements; // run, in order
    Strings messages;   // reported, in order
};

class ScriptReader : public ScriptFixture {};

TEST_F(ScriptReader, TableOfTexts) {
    using namespace std::string_literals;
    // The silent stretch after an error can be traced in two rows. In "A(b c(;B(e);" the error at
    // c is followed by two accepted tokens, c and (, so the bad semicolon gives no message. In
    // "A(b c(d;B(e);" the tokens c, ( and d make three, and the semicolon is reported. In both,
    // reading resumes at B.
    const Case cases[] = {
        {"empty", "", {}, {}},
        {"only blanks and comments", " \t\n# a comment (with; punctuation)\n\n#\n", {}, {}},
        {"statements", "A(b,c);\nB(d);", {"A b c", "B d"}, {}},
        {"blanks and comments between tokens", "A ( b ,\n# note\n c ) ;", {"A b c"}, {}},
        {"empty argument list", "A();", {}, {"Line 1: syntax error at ')'"}},
        {"missing comma", "A(b c);", {}, {"Line 1: syntax error at 'c'"}},
        {"missing semicolon at the end", "A(b)", {"A b"}, {"Line 1: syntax error at ''"}},
        {"two semicolons", "A(b);;", {"A b"}, {"Line 1: syntax error at ';'"}},
        {"drive path is one word",
         "A(C:\\dir\\my_clip.01.avi,~x);",
         {"A C:\\dir\\my_clip.01.avi ~x"},
         {}},
        {"unix path is one word",
         "A(/data/clip0001.rgb,out/movie.str);",
         {"A /data/clip0001.rgb out/movie.str"},
         {}},
        {"hyphen", "A(my-file);", {}, {"Line 1: syntax error at '-'"}},
        {"comment on the last line without newline",
         "A(b);\n# tail",
         {"A b"},
         {"Line 2: syntax error at '#'"}},
        {"comment on the last line with newline", "A(b);\n# tail\n", {"A b"}, {}},
        {"carriage return in memory",
         "A(b);\r\nB(c);",
         {"A b", "B c"},
         {"Line 1: syntax error at '\r'"}},
        {"byte 0x80 in a comment", "# caf\xe9\x80\nA(b);", {"A b"}, {}},
        {"byte 0x80 outside a comment", "A(b\x80);", {}, {"Line 1: syntax error at '\x80'"}},
        {"NUL ends the text", "A(b);\0B(c);"s, {"A b"}, {}},
        {"NUL ends a statement", "A(b\0);"s, {}, {"Line 1: syntax error at ''"}},
        {"NUL ends an unterminated comment",
         "A(b);#x\0\nB(c);"s,
         {"A b"},
         {"Line 1: syntax error at '#'"}},
        {"reserved characters", "A{b};", {}, {"Line 1: syntax error at '{'"}},
        {"at sign", "@", {}, {"Line 1: syntax error at '@'"}},
        {"line of an error", "A(b);\n\nB(c,,d);", {"A b"}, {"Line 3: syntax error at ','"}},
        {"line of an error at the end", "A(b\n\n", {}, {"Line 3: syntax error at ''"}},
        // After an error, a word is taken as the name of a new statement.
        {"second word starts a statement", "A(b c(d);", {"c d"}, {"Line 1: syntax error at 'c'"}},
        // Within three accepted tokens of an error nothing is reported...
        {"error within three tokens is silent",
         "A(b c(;B(e);",
         {"B e"},
         {"Line 1: syntax error at 'c'"}},
        // ...and from the fourth on again.
        {"error after three tokens is reported",
         "A(b c(d;B(e);",
         {"B e"},
         {"Line 1: syntax error at 'c'", "Line 1: syntax error at ';'"}},
        // Dropped tokens do not count toward the three.
        {"dropped tokens do not count",
         "A(b c;;;;(d;B(e);",
         {"B e"},
         {"Line 1: syntax error at 'c'"}},
        {"word of 199 characters",
         "A(" + std::string(199, 'w') + ");",
         {"A " + std::string(199, 'w')},
         {}},
        {"word of 200 characters",
         "A(" + std::string(200, 'w') + ");",
         {},
         {"Line 1: syntax error at '" + std::string(200, 'w') + "'"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        statements.clear();
        ui.boxes.clear();
        const bool ok = ParseText(c.text);
        EXPECT_EQ(statements, c.statements);
        EXPECT_EQ(ui.boxes, c.messages);
        // The parse result is true exactly when nothing was reported, even if some statements ran
        // before an error.
        EXPECT_EQ(ok, c.messages.empty());
    }
}

TEST_F(ScriptReader, FilesDropOnlyTheCarriageReturnBeforeALineFeed) {
    // The reader drops a carriage return only with a line feed right behind it. The texts below
    // try one before another carriage return, one inside a line and one as the very last byte,
    // where no next character exists.
    EXPECT_TRUE(ParseFile("A(b);\r\nB(c);\r\n"));
    EXPECT_EQ(statements, (Strings{"A b", "B c"}));
    // Only the second of two carriage returns stands before the line feed.
    EXPECT_FALSE(ParseFile("A(b);\r\r\n"));
    EXPECT_EQ(ui.boxes, Strings{"Line 1: syntax error at '\r'"});
    ui.boxes.clear();
    EXPECT_FALSE(ParseFile("A(b);\rB(c);\n"));
    EXPECT_EQ(ui.boxes, Strings{"Line 1: syntax error at '\r'"});
    ui.boxes.clear();
    // As a signed char, 0xFF equals the usual EOF value. It must not end the file: inside a
    // comment it is skipped, and in a word it is an ordinary bad character.
    EXPECT_FALSE(ParseFile("# ok \xff\nA(b\xff);"));
    EXPECT_EQ(ui.boxes, Strings{"Line 2: syntax error at '\xff'"});
    ui.boxes.clear();
    EXPECT_FALSE(ParseFile("A(b);\r"));
    EXPECT_EQ(ui.boxes, Strings{"Line 1: syntax error at '\r'"});
}

TEST_F(ScriptReader, FileAndMemoryReadTheSameTokens) {
    // The text holds two errors far enough apart for both to be reported: the tokens of C(f); are
    // accepted in between and end the silent stretch. The second error is the last comment, which
    // has no newline.
    const std::string text = "A(b,c);\n#x\nB(d e);\nC(f);\n# last";
    ASSERT_FALSE(ParseText(text));
    // Saved before the clearing below, since the file parse records into the same lists.
    const Strings memoryStatements = statements, memoryBoxes = ui.boxes;
    statements.clear();
    ui.boxes.clear();
    ASSERT_FALSE(ParseFile(text));
    EXPECT_EQ(statements, memoryStatements);
    EXPECT_EQ(ui.boxes, memoryBoxes);
    EXPECT_EQ(ui.boxes, (Strings{"Line 3: syntax error at 'e'", "Line 5: syntax error at '#'"}));
}

TEST_F(ScriptReader, FirstLineNumberOffsetsEveryMessage) {
    // The first line number counts from zero: 7, plus two line feeds, plus one for display gives
    // 10.
    EXPECT_FALSE(ParseText("A(b);\nB(c);\nC(d e);", 7));
    EXPECT_EQ(ui.boxes, Strings{"Line 10: syntax error at 'e'"});
}

TEST_F(ScriptReader, ArgumentLimit) {
    // Numbers the arguments, so statement(3) is "A(a1,a2,a3);" and the last word kept tells how
    // many were accepted.
    auto statement = [](int arguments) {
        std::string s = "A(";
        for (int i = 1; i <= arguments; ++i)
            s += (i > 1 ? ",a" : "a") + std::to_string(i);
        return s + ");";
    };
    EXPECT_TRUE(ParseText(statement(139)));
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_EQ(statements[0].substr(statements[0].rfind(' ')), " a139");

    statements.clear();
    // The limit is 139 arguments besides the name. Each one beyond it gets its own message; the
    // silence that follows a syntax error does not apply here.
    EXPECT_FALSE(ParseText(statement(141)));
    EXPECT_EQ(ui.boxes, (Strings{"Line 1: too many arguments at 'a140'",
                                 "Line 1: too many arguments at 'a141'"}));
    // The statement itself is complete and runs with the words it kept.
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_EQ(statements[0].substr(statements[0].rfind(' ')), " a139");
}

TEST_F(ScriptReader, StatementRunsAtItsParenthesisWithItsLines) {
    Engine().m_script_view = &view;
    EXPECT_FALSE(ParseText("\nA(b,\nc)\n\n;;"));
    EXPECT_EQ(events, (Strings{"show 1-2", "run A b c", "show 4-4",
                               "box Line 5: syntax error at ';'", "clear"}));
}

TEST_F(ScriptReader, FailedStatementEndsTheParseUnreported) {
    // The dispatcher now returns false without reporting. That ends the reading, but the parse
    // still returns true, because its result tells only whether something was reported. Read
    // further, the text would give errors at B and at the hyphen.
    dispatchResult = false;
    // Nothing after the failing statement is read: not even its own ";".
    EXPECT_TRUE(ParseText("A(b) B(c); C(-);"));
    EXPECT_EQ(statements, Strings{"A b"});
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ScriptReader, AStatementCannotStartAnotherParse) {
    // Of its own run or of another: either would overwrite the words it runs on.
    ScriptParseState otherState;
    // This context has its own state but shares the engine. It is refused as well, so the guard
    // against nesting covers all runs and not just the current one.
    ScriptRunContext other{Engine(), otherState};
    std::vector<bool> nested;
    SetDispatcher([&](std::span<const std::string> words) {
        statements.emplace_back(words[0]);
        if (words[0] == "A") {
            nested.push_back(ParseScriptText(run, "C(d);", 5));
            nested.push_back(ParseScriptText(other, "C(d);", 5));
        }
        return true;
    });
    // Has to follow SetDispatcher, so that the other run records into the same list when it
    // finally parses.
    other.dispatch = run.dispatch;
    EXPECT_TRUE(ParseText("A(b); B(c);"));
    EXPECT_EQ(nested, (std::vector<bool>{false, false}));
    EXPECT_EQ(statements, (Strings{"A", "B"}));
    // Once the statement has ended a parse runs again.
    EXPECT_TRUE(ParseScriptText(other, "C(d);", 5));
    EXPECT_EQ(statements.back(), "C");
}

TEST_F(ScriptReader, CheckPassRunsNothingButFindsSyntaxErrors) {
    Engine().m_check_only = true;
    // A complete text passes with true although no statement was run.
    EXPECT_TRUE(ParseText("A(b);B(c);"));
    EXPECT_FALSE(ParseText("A(b);B(c d);"));
    EXPECT_TRUE(statements.empty());
    EXPECT_EQ(ui.boxes, Strings{"Line 1: syntax error at 'd'"});
}

TEST_F(ScriptReader, TextsBeyond65535BytesAreReadWhole) {
    std::string text = "A(b);\n";
    // Each comment line adds 103 bytes until the text reaches 70000, which puts B(c) behind the
    // range of a 16-bit length or offset.
    while (text.size() < 70000)
        text += "# " + std::string(100, '-') + "\n";
    text += "B(c);\n";
    EXPECT_TRUE(ParseText(text));
    EXPECT_EQ(statements, (Strings{"A b", "B c"}));
}

TEST_F(ScriptReader, UnterminatedLastLineOfManyHashesStaysLinear) {
    // Every "#" of a last line without newline is its own error token; the rest
    // of the text must not be rescanned for each of them.
    const std::string text = "A(b);\n" + std::string(200000, '#');
    // The hashes are dropped one by one, and dropped tokens never end the silent stretch, so
    // 200000 errors give one message. Rescanning the rest for each would take about 20 billion
    // steps.
    EXPECT_FALSE(ParseText(text));
    EXPECT_EQ(ui.boxes, Strings{"Line 2: syntax error at '#'"});
}

TEST_F(ScriptReader, NoNestedParse) {
    SetDispatcher([this](std::span<const std::string>) {
        // The refused inner parse shows no box and does not mark the outer one as failed, which
        // goes on to return true.
        EXPECT_FALSE(ParseText("B(c);"));
        return true;
    });
    EXPECT_TRUE(ParseText("A(b);"));
    EXPECT_TRUE(ui.boxes.empty());
}

} // namespace
