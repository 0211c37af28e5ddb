// The bundled demo script over a second of the sample media: it runs without a
// word on standard error, and each output has the structure of its format.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

#include "media/stream_mode.h"
#include "script_command_program.h"

#ifdef TOVIX_EXE_tovix

namespace {

constexpr std::size_t kSector = 2336;
constexpr std::size_t kPayload = 2016;
constexpr int kFrames = 15; // one second at 15 fps
constexpr std::uint8_t kVideoSubheader[8] = {0x00, 0x01, 0x48, 0x00, 0x00, 0x01, 0x48, 0x00};

using Bytes = std::vector<std::uint8_t>;

std::uint16_t Le16(const std::uint8_t* b) {
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}
std::uint32_t Le32(const std::uint8_t* b) {
    return Le16(b) | static_cast<std::uint32_t>(Le16(b + 2)) << 16;
}

std::vector<Bytes> Sectors(const Bytes& file) {
    std::vector<Bytes> s;
    for (std::size_t at = 0; at + kSector <= file.size(); at += kSector)
        s.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                       file.begin() + static_cast<std::ptrdiff_t>(at + kSector));
    return s;
}

bool IsAudio(const Bytes& sector) {
    return (sector[2] & 0x04) != 0;
}

// The samples and the demo's run are made once for the suite; each test reads
// the outputs.
class Demo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Dir() = std::filesystem::path(testing::TempDir()) /
                ("demo_" + std::to_string(static_cast<long>(getpid())));
        std::filesystem::remove_all(Dir());
        std::filesystem::create_directories(Dir());
        const ProgramRun samples = MakeSamplesIn(Dir(), 1);
        ASSERT_EQ(samples.status, 0) << samples.err;
        std::filesystem::copy_file(std::string(TOVIX_SOURCE_DIR) + "/examples/demo.scr",
                                   Dir() / "demo.scr");
        Run() = RunProgramIn(Dir(), TOVIX_EXE_tovix, {"-s", "demo.scr"});
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        std::filesystem::remove_all(Dir(), ec);
    }
    static std::filesystem::path& Dir() {
        static std::filesystem::path dir;
        return dir;
    }
    static ProgramRun& Run() {
        static ProgramRun run;
        return run;
    }
    static Bytes FileBytes(const std::string& name) { return ReadBytes((Dir() / name).string()); }
    static bool Exists(const std::string& name) { return std::filesystem::exists(Dir() / name); }
};

TEST_F(Demo, RunsWithoutAWarning) {
    EXPECT_EQ(Run().status, 0);
    EXPECT_EQ(Run().err, "");
    EXPECT_EQ(Run().out, "");
    // The interleave's temporary files are gone.
    EXPECT_FALSE(Exists("tovxtmp.str"));
    EXPECT_FALSE(Exists("tovxtmp.xa"));
}

// With the encoder held to one thread (TOVIX_THREADS=1) every output has the same
// bytes; a value that is no thread count is said, and the machine's count is used.
TEST_F(Demo, EveryThreadSettingWritesTheSameFiles) {
    for (const char* threads : {"1", "many"}) {
        const std::filesystem::path dir = Dir() / (std::string("threads_") + threads);
        std::filesystem::create_directories(dir);
        ASSERT_EQ(MakeSamplesIn(dir, 1).status, 0);
        std::filesystem::copy_file(Dir() / "demo.scr", dir / "demo.scr");
        setenv("TOVIX_THREADS", threads, 1);
        const ProgramRun r = RunProgramIn(dir, TOVIX_EXE_tovix, {"-s", "demo.scr"});
        unsetenv("TOVIX_THREADS");
        EXPECT_EQ(r.status, 0) << threads;
        EXPECT_EQ(r.err, std::string(threads) == "1"
                             ? ""
                             : "TOVIX_THREADS=many is not a thread count from 1 to 64; the "
                               "machine's count is used.\n");
        for (const char* name :
             {"movie.str", "clip0000.bs", "clip0014.bs", "tone.xa", "pack.str"}) {
            ASSERT_FALSE(FileBytes(name).empty()) << name;
            EXPECT_EQ(ReadBytes((dir / name).string()), FileBytes(name)) << threads << " " << name;
        }
    }
}

TEST_F(Demo, TheInterleavedStreamHasEveryFrameAndItsSoundInPattern) {
    const Bytes file = FileBytes("movie.str");
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(file.size() % kSector, 0u);
    const std::vector<Bytes> sectors = Sectors(file);
    // x2, 15 fps, 1 channel, 37.8 kHz stereo sound, no leap.
    StreamSettings withSound; // the defaults are these but for the sound
    withSound.audio = true;
    CStreamMode mode(withSound);
    ASSERT_NE(mode.GetCode(), 0xFFFF);
    const int interval = mode.AudioInterval();
    ASSERT_GT(interval, 1);

    std::vector<std::size_t> audio;
    std::uint32_t frame = 0;
    std::uint16_t expectedSector = 0;
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        SCOPED_TRACE(i);
        const Bytes& s = sectors[i];
        if (IsAudio(s)) {
            audio.push_back(i);
            EXPECT_EQ(s[3] & 0x05, 0x01); // stereo, 37.8 kHz
            continue;
        }
        if (std::all_of(s.begin(), s.end(), [](std::uint8_t b) { return b == 0; }))
            continue; // filler after the last frame
        ASSERT_TRUE(std::equal(s.begin(), s.begin() + 8, kVideoSubheader));
        const std::uint8_t* h = s.data() + 8;
        EXPECT_EQ(Le16(h), 0x0160);
        EXPECT_EQ(Le16(h + 2), 0x8001);
        const std::uint16_t secCount = Le16(h + 4);
        const std::uint16_t nSectors = Le16(h + 6);
        if (secCount == 0) {
            ++frame;
            expectedSector = 0;
        }
        EXPECT_EQ(secCount, expectedSector++);
        EXPECT_LT(secCount, nSectors);
        EXPECT_EQ(Le32(h + 8), frame);
        EXPECT_LE(Le32(h + 12), nSectors * kPayload); // frame size
        EXPECT_EQ(Le16(h + 16), 320);
        EXPECT_EQ(Le16(h + 18), 240);
    }
    EXPECT_EQ(frame, static_cast<std::uint32_t>(kFrames));
    // One XA sector at every interval-th place, from the first.
    ASSERT_GE(audio.size(), 2u);
    for (std::size_t k = 1; k < audio.size(); ++k)
        EXPECT_EQ(audio[k] - audio[k - 1], static_cast<std::size_t>(interval)) << k;
    EXPECT_LT(audio[0], static_cast<std::size_t>(interval));
}

TEST_F(Demo, TheBsSequenceHasOneFrameAFileWithinItsBudget) {
    CStreamMode mode(StreamSettings{}); // the same stream without sound
    ASSERT_NE(mode.GetCode(), 0xFFFF);
    for (int n = 0; n < kFrames; ++n) {
        const std::string name = SequenceFile("clip", n, ".bs");
        SCOPED_TRACE(name);
        const Bytes bs = FileBytes(name);
        ASSERT_FALSE(bs.empty());
        EXPECT_EQ(bs.size() % 4, 0u);
        EXPECT_LE(bs.size(), mode.SectorsForNextFrame() * kPayload);
        EXPECT_EQ(Le16(bs.data() + 2), 0x3800); // the frame header's mode word
        mode.Advance();
    }
    EXPECT_FALSE(Exists("clip0015.bs"));
}

TEST_F(Demo, TheXaFileHoldsASecondOfStereoSound) {
    const Bytes xa = FileBytes("tone.xa");
    ASSERT_EQ(xa.size() % kSector, 0u);
    const std::vector<Bytes> sectors = Sectors(xa);
    // 37 800 Hz stereo: 18 groups of 112 stereo samples a sector.
    const std::size_t samplesPerSector = 18 * 112;
    EXPECT_EQ(sectors.size(), (37800 + samplesPerSector - 1) / samplesPerSector);
    for (const Bytes& s : sectors) {
        EXPECT_TRUE(IsAudio(s));
        EXPECT_EQ(s[3] & 0x05, 0x01);
        EXPECT_TRUE(std::equal(s.begin(), s.begin() + 4, s.begin() + 4)); // subheader twice
    }
}

TEST_F(Demo, ThePackCarriesTheStreamAndTheSoundOnTheirChannels) {
    const std::vector<Bytes> movie = Sectors(FileBytes("movie.str"));
    const std::vector<Bytes> xa = Sectors(FileBytes("tone.xa"));
    const std::vector<Bytes> pack = Sectors(FileBytes("pack.str"));
    ASSERT_FALSE(movie.empty());
    // Channel 0 has the stream and 2 terminating video sectors.
    const std::size_t rounds = std::max(movie.size() + 2, xa.size());
    ASSERT_EQ(pack.size(), 2 * rounds);
    for (std::size_t r = 0; r < rounds; ++r) {
        SCOPED_TRACE(r);
        const Bytes& s0 = pack[2 * r];
        const Bytes& s1 = pack[2 * r + 1];
        if (r < movie.size()) {
            // The same data; only the stamps may differ.
            EXPECT_TRUE(std::equal(s0.begin() + 40, s0.end(), movie[r].begin() + 40));
            if (movie[r][2] != 0) {
                EXPECT_EQ(s0[1], 0);
            }
        } else {
            EXPECT_EQ(s0[2], 0x48);
            EXPECT_EQ(Le16(s0.data() + 8), 0x0160);
            EXPECT_EQ(Le16(s0.data() + 10), 0x8001);
            EXPECT_EQ(Le32(s0.data() + 16), 1u);
        }
        if (r < xa.size()) {
            EXPECT_EQ(s1[1], 1);
            EXPECT_EQ(s1[5], 1);
            EXPECT_TRUE(std::equal(s1.begin() + 8, s1.end(), xa[r].begin() + 8));
            EXPECT_EQ(s1[2] & 0x80, r + 1 == xa.size() ? 0x80 : 0);
        } else {
            EXPECT_TRUE(std::all_of(s1.begin(), s1.end(), [](std::uint8_t b) { return b == 0; }));
        }
    }
}

} // namespace

#endif
