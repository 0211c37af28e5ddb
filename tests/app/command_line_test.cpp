/*
 * Drives ScanCommandLine with word lists and compares three results: a log of what happened,
 * whether the program should end, and the documents left to open. The fixture's Scan passes
 * callbacks for output text and script statements that append to the same log as the message box
 * recorder. The UI services, warning handler, engine and current build are shared across tests, so
 * each change has to be undone before the next test runs.
 */
#include "app/command_line.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/conv_engine.h"
#include "engine/script_executor.h"
#include "media/temp_dir.h"
#include "platform/build_variant.h"
#include "platform/ui_services.h"
#include "platform/warning.h"

namespace {

// Does not own the log; SetUp points it at the fixture's vector before installing the recorder,
// because MessageBox dereferences it unchecked.
struct BoxRecorder : UiServices {
    std::vector<std::string>* log = nullptr;
    int MessageBox(WindowHandle, std::string_view text, std::string_view caption,
                   unsigned) override {
        log->push_back("box " + std::string(caption) + ": " + std::string(text));
        return IDOK;
    }
};

// Scripts in a directory of their own; statements and outputs go into one log,
// so their order shows.
class CommandLineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ui.log = &log;
        SetUiServices(&ui);
    }
    void TearDown() override {
        // The recorder is a fixture member, so it must be uninstalled here, before the fixture is
        // destroyed and the installed pointer dangles.
        SetUiServices(nullptr);
        ResetWarningHandler();
        Engine() = CConvEngine();
    }
    std::string Script(const std::string& name, const std::string& text) {
        const std::string p = dir / name;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a scan opens it. Binary mode keeps "\r\n" exactly as given.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    CommandLineScan Scan(const std::vector<std::string>& words) {
        return ScanCommandLine(
            words, Engine(),
            [this](std::string_view text) { log.push_back("out " + std::string(text)); },
            [this](ScriptRunContext& run, std::span<const std::string> statement) {
                // The suffix would reveal a statement callback made during the check pass; no
                // expected log contains it.
                log.push_back("run " + statement[0] + (run.engine.m_check_only ? " (check)" : ""));
                return statement[0] != "Fail";
            });
    }

    TempDir dir{"tovix_cmdline"};
    BoxRecorder ui;
    std::vector<std::string> log;
};

TEST_F(CommandLineFixture, OptionsAndDocuments) {
    const std::string usage = "out " + UsageText();
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> log;
        bool endProgram;
        std::vector<std::string> documents;
    };
    // Options alone end the program, but a document keeps it going: "-x file.avi" prints the usage
    // and still returns the file. "-S" is not taken for "-s", so it and "-" give one usage text
    // each.
    const Case cases[] = {
        {{}, {}, false, {}},
        {{"-help"}, {usage}, true, {}},
        {{"-S", "-"}, {usage, usage}, true, {}},
        {{"-x", "file.avi"}, {usage}, false, {"file.avi"}},
        {{"a.str", "b.avi"}, {}, false, {"a.str", "b.avi"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.empty() ? std::string("(none)") : c.words[0]);
        log.clear();
        const CommandLineScan scan = Scan(c.words);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(scan.endProgram, c.endProgram);
        EXPECT_EQ(scan.documents, c.documents);
        EXPECT_EQ(scan.exitStatus, 0);
    }
}

TEST_F(CommandLineFixture, ScriptsRunCheckedThenExecutedInOrder) {
    // One script has CRLF line ends and the other no final line end; both must parse.
    const std::string a = Script("a.scr", "One(x);\r\nTwo(y);\r\n");
    const std::string b = Script("b.scr", "Three(z);");
    const CommandLineScan scan = Scan({"-s", a, "-s", b, "clip.avi"});
    // The check pass runs nothing; then every statement once.
    EXPECT_EQ(log, (std::vector<std::string>{"run One", "run Two", "run Three"}));
    EXPECT_FALSE(scan.endProgram);
    EXPECT_EQ(scan.documents, std::vector<std::string>{"clip.avi"});
    EXPECT_EQ(scan.exitStatus, 0);
}

TEST_F(CommandLineFixture, FailuresGiveStatusOneAndTheScanGoesOn) {
    const std::string empty = Script("empty.scr", "");
    const std::string broken = Script("broken.scr", "One(x);\nTwo(y");
    const std::string failing = Script("failing.scr", "Fail(x); One(y);");
    const std::string missing = dir / "missing.scr";
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> log;
        int status;
    };
    // The missing script is followed by one that succeeds, so status 1 must survive a later
    // success.
    const Case cases[] = {
        {{"-s", empty}, {}, 0},
        {{"-s", missing, "-s", empty}, {"out Cannot open " + missing}, 1},
        {{"-s"}, {"out Cannot open (no file name)"}, 1},
        // A syntax error stops everything before the execution pass.
        {{"-s", broken}, {"box Warning: Line 2: syntax error at ''"}, 1},
        // A statement that fails ends its run.
        {{"-s", failing}, {"run Fail"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.size() > 1 ? c.words[1] : c.words[0]);
        log.clear();
        const CommandLineScan scan = Scan(c.words);
        EXPECT_EQ(log, c.log);
        EXPECT_TRUE(scan.endProgram);
        EXPECT_EQ(scan.exitStatus, c.status);
    }
}

TEST(UsageText, TakesNameAndVersionFromTheBuild) {
    const std::string tail = " [options]        (version 3.2)\n"
                             "    < options >\n"
                             "        -s script_file\n"
                             "        -help\n";
    const std::string tovix = UsageText();
    // An assertion, since the subtraction below would wrap around on a shorter text. The 7 there
    // is two line ends plus the five letters of "tovix".
    ASSERT_TRUE(tovix.ends_with("\n\ntovix" + tail)) << tovix;
    // Three lines of rights notice before the empty line.
    const std::string notice = tovix.substr(0, tovix.size() - tail.size() - 7);
    EXPECT_EQ(std::count(notice.begin(), notice.end(), '\n'), 2);

    static constexpr BuildVariant older{"vantrel", "3.1 beta1", 16, true, true, "3.1"};
    // The text is captured while this build is set; kTovixBuild then goes back so that later
    // callers do not see version 3.1 beta1.
    SetCurrentBuild(older);
    const std::string vantrel = UsageText();
    SetCurrentBuild(kTovixBuild);
    EXPECT_EQ(vantrel, notice + "\n\ntovix [options]        (version 3.1 beta1)\n"
                                "    < options >\n"
                                "        -s script_file\n"
                                "        -help\n");
}

} // namespace
