// Outputs as `tovix -s` meets them: a FIFO, a directory or a device named as the
// output of any command is refused at once, never waited on nor written into; runs
// that share an output name never mix it; a run killed leaves nothing behind.
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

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
        const ProgramRun r = RunScript(
            "Rgb2strKovaV(frames/clip0000.rgb, 320, 240, clip.str, x2, 15fps, 1, 2, FALSE);\n"
            "Wav2xa(tone.wav, tone.xa, 37.8KHz, Stereo);\n",
            kTimeoutSeconds);
        ASSERT_EQ(r.status, 0) << r.err;
        dir.Write("voice.pcm", std::vector<std::uint8_t>(8820, 0x10));
    }

    // The names in the directory.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir.Path()))
            names.insert(fs::relative(e.path(), dir.Path()).string());
        return names;
    }

    pid_t StartScript(const std::string& script) {
        return StartProgramIn(dir.Path(), TOVIX_EXE_tovix, {"-s", script}, dir / (script + ".out"),
                              dir / (script + ".err"), StandardHandles::Normal, kTimeoutSeconds);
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
            const ProgramRun r = RunScript(command + "\n", kTimeoutSeconds);
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("Cannot open " + output), std::string::npos) << r.err;
        }
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo0000.out"));
    EXPECT_TRUE(fs::is_empty(dir / "dir0000.out"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

int ExitStatus(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -100 - WTERMSIG(status);
}

// Sixteen runs at once into one output name: each writes only files of its own, and
// the output takes its name whole when a run ends, so every run ends well and the
// output left is the one a run alone makes. No file of a run stays behind.
TEST_F(OutputFiles, RunsThatShareAnOutputNameNeverMixIt) {
    struct Case {
        const char* command;              // %s: the output
        std::vector<std::string> outputs; // what a run writes, %s's frame files too
    };
    std::vector<std::string> frames;
    for (int n = 0; n < 15; ++n)
        frames.push_back(SequenceFile("out", n, ".bs"));
    const Case cases[] = {
        {"Avi2strKovaAv(movie.avi, %s, x2, 15fps, 1, 2, FALSE, 37.8KHz, Stereo);", {"out.str"}},
        {"Rgb2bsV(frames/clip0000.rgb, 320, 240, %s, x2, 15fps, 1, 2, FALSE);", frames},
        {"MakeAv(clip.str, strKOVA, tone.xa, %s, x2, 15fps, 1, FALSE, FALSE, 37.8KHz, Stereo);",
         {"out.str"}},
        {"Pack2ch(%s, TRUE, clip.str, 1, 1, 2, tone.xa, 0, 0, 0);", {"out.str"}},
    };
    constexpr int kRuns = 16;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::set<std::string> before = Names();
        std::string alone = c.command;
        alone.replace(alone.find("%s"), 2, c.outputs[0]);
        const ProgramRun single = RunScript(alone + "\n", kTimeoutSeconds);
        ASSERT_EQ(single.status, 0);
        std::vector<std::vector<std::uint8_t>> whole;
        for (const std::string& name : c.outputs)
            whole.push_back(FileBytes(name));
        ASSERT_FALSE(whole[0].empty());
        for (const std::string& name : c.outputs)
            fs::remove(dir / name);

        std::ofstream(dir / "shared.scr") << alone << "\n";
        std::vector<pid_t> runs;
        for (int k = 0; k < kRuns; ++k)
            runs.push_back(StartScript("shared.scr"));
        for (const pid_t run : runs)
            EXPECT_EQ(ExitStatus(run), 0);
        EXPECT_EQ(ReadText(dir / "shared.scr.err"), single.err);
        for (std::size_t i = 0; i < c.outputs.size(); ++i)
            EXPECT_EQ(FileBytes(c.outputs[i]), whole[i]) << c.outputs[i];
        std::set<std::string> expected = before;
        expected.insert(c.outputs.begin(), c.outputs.end());
        expected.insert({"job.scr", "shared.scr", "shared.scr.out", "shared.scr.err", "stdout.txt",
                         "stderr.txt"});
        EXPECT_EQ(Names(), expected);
        for (const std::string& name : c.outputs)
            fs::remove(dir / name);
    }
}

// A run killed with SIGKILL while it writes its output and its temporary files
// leaves none of them: they have no name until the job ends. An output already
// there stays as it was.
TEST_F(OutputFiles, ARunKilledMidJobLeavesNoFile) {
    fs::create_directory(dir / "long");
    ASSERT_EQ(MakeSamplesIn(dir / "long", 20).status, 0);
    dir.Write("out.str", {'o', 'l', 'd'});
    std::ofstream(dir / "long.scr")
        << "Avi2strKovaAv(long/movie.avi, out.str, x2, 15fps, 1, 2, FALSE, 37.8KHz, Stereo);\n";
    const std::set<std::string> before = Names();
    const pid_t run = StartScript("long.scr");
    bool writing = false;
    for (int i = 0; i < 20000 && !writing; ++i) {
        writing = HoldsUnnamedFileIn(run, dir.Path());
        if (!writing)
            usleep(500);
    }
    if (!writing) {
        ExitStatus(run);
        GTEST_SKIP() << "this file system makes no unnamed files";
    }
    ::kill(run, SIGKILL);
    EXPECT_EQ(ExitStatus(run), -100 - SIGKILL);
    std::set<std::string> after = Names();
    after.erase("long.scr.out");
    after.erase("long.scr.err");
    EXPECT_EQ(after, before);
    EXPECT_EQ(FileBytes("out.str"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

} // namespace

#endif
