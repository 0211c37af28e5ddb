// The tovix program itself, as a batch caller starts it: no display, output to
// files.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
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

// The libraries a run maps, as the dynamic loader lists them (LD_DEBUG=files): those
// it needs at start and those loaded later.
std::vector<std::string> LoadedLibraries(const std::filesystem::path& directory,
                                         const std::string& program, std::vector<std::string> args,
                                         int& status) {
    ::setenv("LD_DEBUG", "files", 1);
    const RunResult r = RunProgramIn(directory, program, std::move(args));
    ::unsetenv("LD_DEBUG");
    status = r.status;
    std::vector<std::string> files;
    for (std::size_t at = r.err.find("file="); at != std::string::npos;
         at = r.err.find("file=", at + 1)) {
        const std::size_t end = r.err.find_first_of(" ;\n", at);
        files.push_back(r.err.substr(at + 5, end - at - 5));
    }
    return files;
}

bool IsQtOrX(const std::string& file) {
    const std::string name = std::filesystem::path(file).filename().string();
    for (const char* prefix : {"libQt", "libxcb", "libX", "libGL", "libEGL", "libxkb"})
        if (name.starts_with(prefix))
            return true;
    return false;
}

// A batch run pays for no part of the desktop: neither Qt nor X is mapped, also
// not later. Only a start that goes on to the windows loads them.
TEST_F(TovixProgram, OnlyTheWindowedStartLoadsQtAndX) {
    Script("empty.scr", "");
    struct Case {
        std::vector<std::string> args;
        int status;
        bool qt;
    };
    const Case cases[] = {
        {{"-s", "empty.scr"}, 0, false},
        {{"-help"}, 0, false},
        {{}, 2, true}, // as far as the missing display
    };
    for (const char* program : {TOVIX_EXE_tovix, TOVIX_EXE_vantrel})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(program) + " " + (c.args.empty() ? "" : c.args[0]));
            int status = -1;
            const std::vector<std::string> files =
                LoadedLibraries(dir.Path(), program, c.args, status);
            EXPECT_EQ(status, c.status);
            // The loader did list what it mapped.
            EXPECT_TRUE(std::ranges::any_of(
                files, [](const std::string& f) { return f.starts_with("libstdc++"); }));
            EXPECT_EQ(std::ranges::any_of(files, IsQtOrX), c.qt) << ::testing::PrintToString(files);
        }
}

// A program without its desktop module still runs scripts; a windowed start says in
// one line why it cannot start.
TEST_F(TovixProgram, WithoutTheDesktopModuleScriptsStillRun) {
    const std::filesystem::path copy = dir / "tovix";
    std::filesystem::copy_file(TOVIX_EXE_tovix, copy);
    Script("empty.scr", "");
    RunResult r = RunProgramIn(dir.Path(), copy.string(), {"-s", "empty.scr"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    r = RunProgramIn(dir.Path(), copy.string(), {"clip.avi"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.starts_with("tovix: cannot load the desktop (")) << r.err;
    EXPECT_NE(r.err.find("tovix_desktop.so"), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.ends_with("); run scripts with tovix -s script_file\n")) << r.err;
    EXPECT_EQ(std::ranges::count(r.err, '\n'), 1);
}

} // namespace

#endif
