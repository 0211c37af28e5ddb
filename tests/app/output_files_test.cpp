// Outputs as `tovix -s` meets them: a FIFO, a directory or a device named as the
// output of any command is refused at once, never waited on nor written into.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "script_command_program.h"

#ifdef TOVIX_EXE_tovix

namespace {

namespace fs = std::filesystem;

constexpr unsigned kTimeoutSeconds = 30;

// A second of the sample media, an STR stream and an XA file made from it, and raw
// PCM, in a directory of the test's own.
class OutputFiles : public ScriptProgramTest {
protected:
    void SetUp() override {
        ASSERT_EQ(MakeSamplesIn(dir.Path(), 1).status, 0);
        const ProgramRun r = RunScriptWithin(
            "Rgb2strKovaV(frames/clip0000.rgb, 320, 240, clip.str, x2, 15fps, 1, 2, FALSE);\n"
            "Wav2xa(tone.wav, tone.xa, 37.8KHz, Stereo);\n");
        ASSERT_EQ(r.status, 0) << r.err;
        dir.Write("voice.pcm", std::vector<std::uint8_t>(8820, 0x10));
    }

    ProgramRun RunScriptWithin(const std::string& text) {
        std::ofstream(dir / "job.scr", std::ios::binary) << text;
        return RunProgramIn(dir.Path(), TOVIX_EXE_tovix, {"-s", "job.scr"}, StandardHandles::Normal,
                            kTimeoutSeconds);
    }
};

// Every command family writes its output through the same check: a run ends at
// once with "Cannot open" and the name, and exit status 1.
TEST_F(OutputFiles, OutputsThatAreNoRegularFilesAreRefusedAtOnce) {
    ASSERT_EQ(::mkfifo((dir / "fifo0000.out").c_str(), 0644), 0);
    fs::create_directory(dir / "dir0000.out");
    const std::string commands[] = {
        "Rgb2strKovaV(frames/clip0000.rgb, 320, 240, %s, x2, 15fps, 1, 2, FALSE);",
        "Avi2strKovaAv(movie.avi, %s, x2, 15fps, 1, 2, FALSE, 37.8KHz, Stereo);",
        "Rgb2bsV(frames/clip0000.rgb, 320, 240, %s, x2, 15fps, 1, 2, FALSE);",
        "Rgb2Avi(frames/clip0000.rgb, 320, 240, %s, 15fps);",
        "Wav2xa(tone.wav, %s, 37.8KHz, Stereo);",
        "Pcm2xa(voice.pcm, 16bit, 22.05khz, Mono, %s, 18.9KHz, Mono);",
        "MakeV(clip.str, strKOVA, %s, x2, 15fps, 1, FALSE, FALSE);",
        "MakeAv(clip.str, strKOVA, tone.xa, %s, x2, 15fps, 1, FALSE, FALSE, 37.8KHz, Stereo);",
        "Pack1ch(%s, TRUE, tone.xa, 0, 0, 0);",
    };
    for (const std::string output : {"fifo0000.out", "dir0000.out", "/dev/null"}) {
        for (std::string command : commands) {
            command.replace(command.find("%s"), 2, output);
            SCOPED_TRACE(command);
            const ProgramRun r = RunScriptWithin(command + "\n");
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("Cannot open " + output), std::string::npos) << r.err;
        }
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo0000.out"));
    EXPECT_TRUE(fs::is_empty(dir / "dir0000.out"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

} // namespace

#endif
