// The tovix program itself, as a batch caller starts it: no display, output to
// files.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "media/temp_dir.h"
#include "script_command_program.h"

#ifdef TOVIX_EXE_tovix

namespace {

using RunResult = ProgramRun;
using Handles = StandardHandles;

class TovixProgram : public ::testing::Test {
protected:
    void Script(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    }

    // Runs the program in the test's directory.
    RunResult Run(std::vector<std::string> args, Handles handles = Handles::Normal) {
        return RunProgramIn(dir.Path(), TOVIX_EXE_tovix, std::move(args), handles);
    }

    TempDir dir{"tovix_program"};
};

const std::string kUsage = "Vantrel streaming media authoring tools\n"
                           "Copyright (C) the Vantrel developers\n"
                           "All rights reserved.\n"
                           "\n"
                           "tovix [options]        (version 3.2)\n"
                           "    < options >\n"
                           "        -s script_file\n"
                           "        -help\n";

TEST_F(TovixProgram, HelpPrintsTheUsageBytesOnStandardOutput) {
    const RunResult r = Run({"-help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.err, "");
}

TEST_F(TovixProgram, UsageWithoutStandardHandles) {
    // Both closed: a box captioned "Usage", which a run without a desktop writes
    // to standard error.
    RunResult r = Run({"-help"}, Handles::NoStdinNoStdout);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Usage: " + kUsage);
    // Only standard output closed: the write fails and nothing is shown.
    r = Run({"-help"}, Handles::NoStdout);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(TovixProgram, ScriptRunsAndTheirExitStatus) {
    Script("empty.scr", "");
    // Were the execution pass run, the unknown command would be reported.
    Script("broken.scr", "Nothing(x);\nNothing(y");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string errHas; // "" for no standard error output at all
    };
    const Case cases[] = {
        {{"-s", "missing.scr"}, 1, "Cannot open missing.scr", ""},
        {{"-s", "empty.scr"}, 0, "", ""},
        {{"-s", "broken.scr"}, 1, "", "Warning: Line 2: syntax error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        if (c.errHas.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("Unknown function"), std::string::npos) << r.err;
        }
    }
}

TEST_F(TovixProgram, WindowedStartWithoutADisplayFailsClearly) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"-x", "clip.avi"}}) {
        const RunResult r = Run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "tovix: no display to open the main window on (DISPLAY is not set); "
                         "run scripts with tovix -s script_file\n");
        EXPECT_EQ(r.out, args.empty() ? "" : kUsage);
    }
}

} // namespace

#endif
