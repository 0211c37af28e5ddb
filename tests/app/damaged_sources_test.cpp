// Sources that are damaged, cut short or not files at all, as a user meets them
// with `tovix -s`: every loss fails the run with a message that names the file,
// nothing is ever waited on, and what was written before the loss stays.
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "script_command_program.h"

#ifdef TOVIX_EXE_tovix

namespace {

constexpr unsigned kTimeoutSeconds = 20;

class DamagedSources : public ScriptProgramTest {
protected:
    ProgramRun RunScriptWithin(const std::string& text) {
        std::ofstream(dir / "job.scr", std::ios::binary) << text;
        return RunProgramIn(dir.Path(), TOVIX_EXE_tovix, {"-s", "job.scr"}, StandardHandles::Normal,
                            kTimeoutSeconds);
    }
};

// A FIFO, a directory and a device as the input of every kind of command: "Cannot
// open" at once, exit status 1, never a wait for a writer.
TEST_F(DamagedSources, InputsThatAreNoRegularFilesAreRefusedAtOnce) {
    ASSERT_EQ(::mkfifo((dir / "fifo0000.rgb").c_str(), 0644), 0);
    std::filesystem::create_directory(dir / "dir0000.rgb");
    const std::string commands[] = {
        "Rgb2strKovaV(%s, 16, 16, out.str, x2, 15fps, 1, 2, FALSE);",
        "Yuv2Avi(%s, 16, 16, out.avi, 15fps);",
        "Tim2bsC(%s, out0000.bs, 3sectors, FixedFrameSize, 2);",
        "Avi2strKovaV(%s, out.str, x2, 15fps, 1, 2, FALSE);",
        "Wav2xa(%s, out.xa, 37.8KHz, Stereo);",
        "Pcm2xa(%s, 16bit, 22.05khz, Mono, out.xa, 18.9KHz, Mono);",
        "MakeV(%s, strKOVA, out.str, x2, 15fps, 1, FALSE, FALSE);",
        "Pack1ch(out.str, TRUE, %s, 0, 0, 0);",
    };
    for (const std::string input : {"fifo0000.rgb", "dir0000.rgb", "/dev/zero"}) {
        for (std::string command : commands) {
            command.replace(command.find("%s"), 2, input);
            SCOPED_TRACE(command);
            const ProgramRun r = RunScriptWithin(command + "\n");
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("Cannot open"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(input), std::string::npos) << r.err;
        }
    }
    // The script itself.
    for (const std::string script : {"fifo0000.rgb", "dir0000.rgb"}) {
        const ProgramRun r = RunProgramIn(dir.Path(), TOVIX_EXE_tovix, {"-s", script},
                                          StandardHandles::Normal, kTimeoutSeconds);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Cannot open " + script);
    }
}

} // namespace

#endif
