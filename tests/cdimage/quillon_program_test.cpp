/*
 * Runs the built program as a child process on synthetic images and checks its exit code, its two
 * output streams and the files it leaves. The fixture writes the input images into a scratch
 * directory and records the banner before each test body. RunTool puts the program path in front
 * of the arguments and hands over to RunProgram, which forks, redirects, executes, waits and reads
 * the streams back. A few checks call RunQuillon in this process instead, with string streams.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cdimage/quillon_app.h"
#include "cdimage/quillon_options.h"
#include "synthetic_image.h"

using namespace quillon_test;
namespace fs = std::filesystem;

namespace {

// An exitCode of -1 means the child was ended by a signal and returned no code of its own.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string Text(const fs::path& path) {
    const Bytes bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Runs the built program with exactly these argv words (argv[0] included), its
// output files limited to `fileSizeLimit` bytes when one is given. A run that hangs
// is ended by SIGALRM after 20 seconds, and its exit code stays -1.
ProgramRun RunProgram(const ScratchDir& dir, const std::vector<std::string>& argv,
                      std::optional<rlim_t> fileSizeLimit = std::nullopt) {
    // Runs in one directory reuse these two files. O_TRUNC below clears the previous run's text,
    // and the new text is copied into the result before returning.
    const fs::path outPath = dir / "stdout.txt";
    const fs::path errPath = dir / "stderr.txt";
    // The pointers borrow from argv's strings, which must stay unchanged until execv has copied
    // them.
    std::vector<char*> words;
    for (const std::string& word : argv) {
        words.push_back(const_cast<char*>(word.c_str()));
    }
    // execv needs a closing null pointer. With an empty argv it is the sole entry, so the program
    // is started without even an argv[0].
    words.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // An ignored signal and a resource limit both survive execv, so what is set here governs
        // the program itself.
        if (fileSizeLimit) {
            // Past the limit a write then fails with EFBIG instead of killing us.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{*fileSizeLimit, *fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // A pending alarm also carries over into the executed program, where SIGALRM ends it by
        // default.
        alarm(20);
        execv(TOVIX_EXE_quillon, words.data());
        // Reached just when execv fails. _exit skips the stdio buffers copied from the parent,
        // which exit would flush a second time.
        _exit(127);
    }
    int status = 0;
    // Waiting comes before the files are read, or their text could be incomplete.
    waitpid(child, &status, 0);
    ProgramRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = Text(outPath);
    run.err = Text(errPath);
    return run;
}

ProgramRun RunTool(const ScratchDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), TOVIX_EXE_quillon);
    return RunProgram(dir, args);
}

// 20 data sectors behind a two-second pregap.
std::vector<Bytes> TrackSectors() {
    // Index 0 is the pregap sector, so data sector n sits at index n + 1: the system area is 1 to
    // 16 and the first sector after it is 17.
    std::vector<Bytes> sectors{PlainSector({0x00, 0x01, 0x00}, 99)};
    for (std::uint8_t f = 0; f < 20; ++f) {
        sectors.push_back(PlainSector({0x00, 0x02, f}, f));
    }
    return sectors;
}

class QuillonProgram : public ::testing::Test {
protected:
    QuillonProgram() : dir_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        WriteFile(dir_ / "image.bin", ImageOf(TrackSectors()));
        // A file header with no records behind it.
        WriteFile(dir_ / "empty.bin", Bytes(512, 0));
        Bytes badLength = ImageOf(TrackSectors());
        // 512 + 21 * 2560 = 54272 bytes is a whole number of records; one more byte breaks that.
        badLength.push_back(0);
        WriteFile(dir_ / "bad.bin", badLength);
        // Both iterators below must come from the same vector, hence the named copy.
        const std::vector<Bytes> track = TrackSectors();
        // The pregap sector and 16 sectors: the system area alone.
        WriteFile(dir_ / "system.bin", ImageOf({track.begin(), track.begin() + 17}));
        // Without arguments the usage goes to stderr, so stdout holds the banner alone.
        banner_ = RunTool(dir_, {}).out;
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    ScratchDir dir_;
    std::string banner_;
};

} // namespace

TEST_F(QuillonProgram, CommandLinesAndExitCodes) {
    ASSERT_FALSE(banner_.empty());
    const std::string usage = quillon::UsageText(TOVIX_EXE_quillon);
    // Of the 20 data sectors, 16 are system area: 4 are written by default and 20 with the s flag.
    // The pregap sector is counted in neither case.
    const std::string written = " sectors written to 'out.iso'.\n";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
        std::string outTail; // after the banner
        bool outputKept;
    };
    const Case cases[] = {
        {{}, 1, usage, "", false},
        {{"image.bin"}, 1, usage, "", false},
        {{"s", "2048", "s", "image.bin", "out.iso"}, 1, usage, "", false},
        {{"1234", "image.bin", "out.iso"}, 1, usage, "", false},
        {{"missing.bin", "out.iso"}, 2, "Input file couldn't be opened.\n", "", false},
        {{".", "out.iso"}, 2, "Input file couldn't be opened.\n", "", false},
        {{"image.bin", "no/such/dir/out.iso"}, 3, "Output file couldn't be opened.\n", "", false},
        {{"empty.bin", "out.iso"}, 4, "", "", false},
        {{"system.bin", "out.iso"}, 4, "", "", false},
        {{"bad.bin", "out.iso"},
         5,
         "Input file does not appear to be a TORQIN-style CD image.\n",
         "",
         false},
        {{"image.bin", "out.iso"}, 0, "", "4" + written, true},
        {{"s", "image.bin", "out.iso"}, 0, "", "20" + written, true},
        {{"S", "0x800", "image.bin", "out.iso"}, 0, "", "20" + written, true},
    };
    const fs::path cwd = fs::current_path();
    // The child inherits this directory, so the rows can use bare names and the messages show them
    // unchanged. The old directory is restored after the loop.
    fs::current_path(dir_ / "");
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& word : c.args) {
            line += word + " ";
        }
        // Removes the previous row's output, so that the existence check below speaks for this run
        // alone.
        fs::remove("out.iso");
        const ProgramRun run = RunTool(dir_, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << line;
        EXPECT_EQ(run.out, banner_ + c.outTail) << line;
        EXPECT_EQ(run.err, c.err) << line;
        EXPECT_EQ(fs::exists("out.iso"), c.outputKept) << line;
    }
    fs::current_path(cwd);
}

TEST_F(QuillonProgram, OutputsHoldTheChosenSlices) {
    const std::vector<Bytes> sectors = TrackSectors();
    struct Case {
        std::vector<std::string> options;
        int sectorSize;
        std::size_t first;
    };
    const Case cases[] = {{{}, 2336, 17},
                          {{"2352"}, 2352, 17},
                          {{"s", "2048"}, 2048, 1},
                          {{"2048", "2352"}, 2048, 17}};
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back(Path("image.bin"));
        args.push_back(Path("out.iso"));
        ASSERT_EQ(RunTool(dir_, args).exitCode, 0);
        Bytes expected;
        for (std::size_t i = c.first; i < sectors.size(); ++i) {
            const Bytes slice = SliceOf(sectors[i], c.sectorSize);
            expected.insert(expected.end(), slice.begin(), slice.end());
        }
        // Each case writes over the last one's out.iso. The fourth leaves 4 * 2048 = 8192 bytes
        // where the third left 40960, so it matches just if the old content is gone.
        EXPECT_TRUE(ReadFile(dir_ / "out.iso") == expected) << c.sectorSize;
    }
}

TEST_F(QuillonProgram, RefusesAnOutputThatIsTheInput) {
    const Bytes image = ReadFile(dir_ / "image.bin");
    fs::create_hard_link(dir_ / "image.bin", dir_ / "hard.bin");
    fs::create_symlink(dir_ / "image.bin", dir_ / "link.bin");
    const std::string sameSpelledOtherwise = (dir_ / "sub" / ".." / "image.bin").string();
    // The directory must exist before the runs, because the system resolves "sub/.." through it.
    fs::create_directory(dir_ / "sub");
    for (const std::string& output :
         {Path("image.bin"), Path("hard.bin"), Path("link.bin"), sameSpelledOtherwise}) {
        const ProgramRun run = RunTool(dir_, {"s", Path("image.bin"), output});
        EXPECT_EQ(run.exitCode, 3) << output;
        EXPECT_NE(run.err.find("same file"), std::string::npos) << output;
        // An unchanged image shows that the refusal came before the output was opened for
        // truncation.
        EXPECT_TRUE(ReadFile(dir_ / "image.bin") == image) << output;
    }
}

TEST_F(QuillonProgram, FailedWritesLeaveNoPartialImage) {
    // The stdio buffer is flushed to the file before the limit stops it.
    const ProgramRun limited = RunProgram(
        dir_, {TOVIX_EXE_quillon, "s", Path("image.bin"), Path("out.iso")}, rlim_t{10000});
    // Keeping the system area asks for 20 * 2336 = 46720 bytes, so the 10000-byte limit is hit
    // partway.
    EXPECT_EQ(limited.exitCode, 3);
    EXPECT_NE(limited.err.find("Output file couldn't be written"), std::string::npos);
    EXPECT_EQ(limited.out, banner_);
    EXPECT_FALSE(fs::exists(dir_ / "out.iso"));
}

// A FIFO, a directory or a device as input or output is refused at once with the
// input's or the output's exit code, and left as it is.
TEST_F(QuillonProgram, FilesThatAreNotRegularAreRefusedAtOnce) {
    // Opening a FIFO normally waits for the other end. A program that waited would be ended by the
    // alarm and give -1, not the codes expected below.
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
    fs::create_directory(dir_ / "dir");
    fs::create_symlink("/dev/full", dir_ / "full");
    for (const std::string other : {"fifo", "dir", "full"}) {
        const ProgramRun in = RunTool(dir_, {Path(other), Path("out.iso")});
        EXPECT_EQ(in.exitCode, 2) << other;
        EXPECT_NE(in.err.find("Input file couldn't be opened"), std::string::npos) << other;
        EXPECT_FALSE(fs::exists(dir_ / "out.iso"));
        const ProgramRun out = RunTool(dir_, {Path("image.bin"), Path(other)});
        EXPECT_EQ(out.exitCode, 3) << other;
        EXPECT_NE(out.err.find("Output file couldn't be opened"), std::string::npos) << other;
    }
    EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
    EXPECT_TRUE(fs::is_directory(dir_ / "dir"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "full"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(QuillonProgram, NoProgramNameStillGivesTheUsage) {
    // An empty name is a name: its base name, empty, is shown.
    const ProgramRun empty = RunProgram(dir_, {""});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.err, quillon::UsageText(""));
    // No argv[0] at all: the program's own name, unless the kernel has put an
    // empty one in its place.
    const ProgramRun none = RunProgram(dir_, {});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.err == quillon::UsageText("quillon") || none.err == quillon::UsageText(""))
        << none.err;
    std::ostringstream out;
    std::ostringstream err;
    // Passing the empty name directly makes this check independent of how the kernel treats a
    // missing argv[0].
    EXPECT_EQ(quillon::RunQuillon("", {}, out, err), 1);
    EXPECT_EQ(err.str(), quillon::UsageText(""));
    EXPECT_NE(err.str().find(" Usage:  [s]"), std::string::npos);
}

TEST_F(QuillonProgram, ImagesPastFourGibibytesAreMeasuredWhole) {
    // Sparse inputs: 1677722 records end past 2^32 bytes; the first record holds
    // the end mark, so only the length check looks at the size.
    const std::uint64_t length = 512 + 2560ull * 1677722;
    Bytes head(512 + 208, 0);
    // Byte 12 of the first record header holds the end mark, so no sector is converted.
    head[512 + 12] = 0x0A;
    WriteFile(dir_ / "big.bin", head);
    // The length is 2^32 + 1536. Cut to 32 bits it would read as 1536, which is not a header plus
    // whole records.
    fs::resize_file(dir_ / "big.bin", length);
    WriteFile(dir_ / "odd.bin", head);
    fs::resize_file(dir_ / "odd.bin", length + 1);

    std::ostringstream out;
    std::ostringstream err;
    const std::vector<std::string> big{Path("big.bin"), Path("out.iso")};
    EXPECT_EQ(quillon::RunQuillon("quillon", big, out, err), quillon::kExitNothingWritten);
    // Checked before the second run, since both runs append to the same streams.
    EXPECT_EQ(err.str(), "");
    const std::vector<std::string> odd{Path("odd.bin"), Path("out.iso")};
    EXPECT_EQ(quillon::RunQuillon("quillon", odd, out, err), quillon::kExitBadLength);
    EXPECT_FALSE(fs::exists(dir_ / "out.iso"));
}
