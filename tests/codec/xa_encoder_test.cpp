#include "codec/dyn_array.h"
#include "codec/xa_encoder.h"
#include "platform/file_size_limit.h"
#include "platform/warning.h"
#include "step_aside_phases.h"
#include "xa_test_util.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

using xa_test::EncodeParams;
using xa_test::EncodeXa;
using xa_test::TempFile;

class XaEncoderTest : public ::testing::Test {
protected:
    void SetUp() override { SetUiServices(&ui); }
    void TearDown() override { SetUiServices(nullptr); }
    xa_test::RecordingUi ui;
};

std::vector<std::int16_t> Sine(std::size_t values, double step, double amplitude = 12000.0) {
    std::vector<std::int16_t> v(values);
    for (std::size_t i = 0; i < values; ++i)
        v[i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(i * step)));
    return v;
}

std::size_t Sectors(const std::vector<std::uint8_t>& file) {
    EXPECT_EQ(file.size() % kXaSectorBytes, 0u);
    return file.size() / kXaSectorBytes;
}

TEST_F(XaEncoderTest, NoSamplesLeaveAnEmptyFile) {
    TempFile file;
    { CXaEncoder encoder(file.path(), true, 2, 37800.0); }
    ASSERT_TRUE(std::filesystem::exists(file.path()));
    EXPECT_EQ(std::filesystem::file_size(file.path()), 0u);
}

TEST_F(XaEncoderTest, OneStereoPairFillsOneSector) {
    const auto file = EncodeXa({true, 2, 37800.0}, {1000, -1000});
    ASSERT_EQ(file.size(), 2336u);
    const std::vector<std::uint8_t> subheader(file.begin(), file.begin() + 8);
    EXPECT_EQ(subheader, (std::vector<std::uint8_t>{1, 1, 0x64, 1, 1, 1, 0x64, 1}));
    for (int i = 2312; i < 2336; ++i)
        EXPECT_EQ(file[i], 0) << "tail byte " << i;
    for (int g = 0; g < kXaGroupsPerSector; ++g) {
        const std::uint8_t* group = file.data() + 8 + g * 128;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(group[i], group[4 + i]) << "group " << g;
            EXPECT_EQ(group[8 + i], group[12 + i]) << "group " << g;
        }
        if (g > 0) { // all silence from a settled state
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(group[i], 0x0C) << "group " << g;
        }
    }
    // Units 0 (left) and 1 (right) share byte 16 with their first samples: a peak
    // of 1000 takes range 4, and +-16000 rounds to +-4 steps of 4096.
    EXPECT_EQ(file[8], 0x04);
    EXPECT_EQ(file[9], 0x04);
    EXPECT_EQ(file[8 + 16] & 0x0F, 0x4);
    EXPECT_EQ(file[8 + 16] >> 4, 0xC);
}

TEST_F(XaEncoderTest, SamplesPerChannelToSectors) {
    struct Case {
        std::uint16_t channels;
        std::size_t perChannel;
        std::size_t sectors;
    };
    const Case cases[] = {
        {2, 2016, 1}, {2, 2017, 2}, {1, 4032, 1}, {1, 4033, 2}, {2, 4032, 2}, {1, 1, 1},
    };
    for (const Case& c : cases) {
        const auto pcm = Sine(c.perChannel * c.channels, 0.05);
        EXPECT_EQ(Sectors(EncodeXa({true, c.channels, 37800.0}, pcm)), c.sectors)
            << c.channels << " channels, " << c.perChannel << " samples";
    }
}

TEST_F(XaEncoderTest, EverySectorCarriesItsSubheader) {
    struct Case {
        bool is37_8kHz;
        std::uint16_t channels;
        std::uint8_t coding;
    };
    const Case cases[] = {{true, 2, 0x01}, {true, 1, 0x00}, {false, 2, 0x05}, {false, 1, 0x04}};
    for (const Case& c : cases) {
        const double rate = c.is37_8kHz ? 37800.0 : 18900.0;
        const auto file = EncodeXa({c.is37_8kHz, c.channels, rate}, Sine(10000, 0.07));
        ASSERT_GE(Sectors(file), 2u);
        const std::vector<std::uint8_t> expected = {1, 1, 0x64, c.coding, 1, 1, 0x64, c.coding};
        for (std::size_t s = 0; s < Sectors(file); ++s) {
            const auto* sector = file.data() + s * kXaSectorBytes;
            EXPECT_EQ(std::vector<std::uint8_t>(sector, sector + 8), expected) << "sector " << s;
            for (int i = 2312; i < 2336; ++i)
                ASSERT_EQ(sector[i], 0) << "sector " << s << " tail byte " << i;
        }
    }
}

TEST_F(XaEncoderTest, SilenceCodesAsFilter0Range12) {
    const auto file = EncodeXa({true, 2, 37800.0}, std::vector<std::int16_t>(4032, 0));
    ASSERT_EQ(file.size(), 2336u);
    for (int g = 0; g < kXaGroupsPerSector; ++g) {
        const std::uint8_t* group = file.data() + 8 + g * 128;
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(group[i], 0x0C);
        for (int i = 16; i < 128; ++i)
            EXPECT_EQ(group[i], 0);
    }
}

// The resamplers and the unit buffer carry everything over between calls, so the
// file does not depend on how the caller cuts the sound into blocks, once the first
// block has filled the resampler's preload.
TEST_F(XaEncoderTest, FileDoesNotDependOnBlockCuts) {
    struct Case {
        bool is37_8kHz;
        std::uint16_t channels;
        double rate;
        std::size_t chunk; // a stereo chunk stays even
    };
    const Case cases[] = {
        {true, 2, 44100.0, 2},   {true, 2, 44100.0, 346},  {true, 2, 22050.0, 1002},
        {false, 2, 37800.0, 6},  {true, 1, 11025.0, 1},    {true, 1, 48000.0, 999},
        {false, 1, 18900.0, 57}, {true, 2, 37800.0, 8190},
    };
    const auto pcm = Sine(30000, 0.031);
    for (const Case& c : cases) {
        const EncodeParams p{c.is37_8kHz, c.channels, c.rate};
        EXPECT_EQ(EncodeXa(p, pcm, pcm.size()), EncodeXa(p, pcm, c.chunk, 6))
            << c.rate << " Hz, " << c.channels << " channels, chunk " << c.chunk;
    }
}

TEST_F(XaEncoderTest, OddStereoCountPairsTheLastLeftWithZero) {
    EXPECT_EQ(EncodeXa({true, 2, 44100.0}, {500, -700, 900}),
              EncodeXa({true, 2, 44100.0}, {500, -700, 900, 0}));
}

TEST_F(XaEncoderTest, TooSmallAudioFsAtEveryCallAndNeverInTheLog) {
    const std::string logPath =
        testing::TempDir() + "xa_encoder_warning_" + std::to_string(::getpid()) + ".log";
    std::filesystem::remove(logPath);
    std::unique_ptr<std::FILE, decltype(&std::fclose)> log(std::fopen(logPath.c_str(), "a"),
                                                           &std::fclose);
    ASSERT_TRUE(log);
    SetWarningLog(log.get());
    const auto pcm = Sine(100, 0.1);
    // The encoder's boxes have no owner, also once the main window owns warnings.
    int mainWindow = 0;
    SetWarningOwner(&mainWindow);
    {
        TempFile file;
        CXaEncoder encoder(file.path(), true, 1, 4725.0);
        for (int i = 0; i < 3; ++i)
            encoder.Encode(pcm.data(), 200);
        encoder.Encode(pcm.data(), 0); // no samples, no box
    }
    SetWarningLog(nullptr);
    log.reset();
    SetWarningOwner(nullptr);
    ASSERT_EQ(ui.boxes.size(), 3u);
    for (const auto& box : ui.boxes) {
        EXPECT_EQ(box.text, "Too small audio fs");
        EXPECT_EQ(box.caption, "Warning");
        EXPECT_EQ(box.style, MB_ICONEXCLAMATION);
        EXPECT_EQ(box.owner, nullptr);
    }
    EXPECT_EQ(std::filesystem::file_size(logPath), 0u);
    std::filesystem::remove(logPath);

    ui.boxes.clear();
    EncodeXa({true, 1, 4726.0}, pcm);
    EncodeXa({true, 2, 4726.0}, pcm);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(XaEncoderTest, MonoToStereo) {
    struct Case {
        std::uint16_t from, to;
        int result;
        std::vector<std::int16_t> out;
        const char* box;
    };
    const std::vector<std::int16_t> in = {1, -2, 32767, -32768, 5};
    const Case cases[] = {
        {1, 2, 1, {1, 1, -2, -2, 32767, 32767, -32768, -32768, 5, 5}, nullptr},
        {2, 2, 1, in, nullptr},
        {1, 1, 1, in, nullptr},
        {2, 1, 0, {}, "Cannot convert from STEREO to MONO with this version."},
    };
    for (const Case& c : cases) {
        ui.boxes.clear();
        CDynArray buffer(static_cast<std::uint32_t>(2 * in.size()));
        std::copy(in.begin(), in.end(), buffer.As<std::int16_t>());
        std::uint32_t bytes = static_cast<std::uint32_t>(2 * in.size());
        EXPECT_EQ(CXaEncoder::MonoToStereo(&buffer, &bytes, c.from, c.to), c.result);
        ASSERT_EQ(bytes, 2 * c.out.size()) << c.from << "->" << c.to;
        const auto* pcm = buffer.As<std::int16_t>();
        EXPECT_EQ(std::vector<std::int16_t>(pcm, pcm + c.out.size()), c.out);
        if (c.box) {
            ASSERT_EQ(ui.boxes.size(), 1u);
            EXPECT_EQ(ui.boxes[0].text, c.box);
            EXPECT_EQ(ui.boxes[0].caption, "Warning");
        } else {
            EXPECT_TRUE(ui.boxes.empty());
        }
    }
}

TEST_F(XaEncoderTest, MonoToStereoGrowsAWrappedBuffer) {
    std::int16_t own[4] = {7, 8, 9, 10};
    CDynArray buffer(own, sizeof own);
    std::uint32_t bytes = sizeof own;
    ASSERT_EQ(CXaEncoder::MonoToStereo(&buffer, &bytes, 1, 2), 1);
    EXPECT_TRUE(buffer.Owns());
    EXPECT_GE(buffer.Capacity(), 16u);
    const auto* pcm = buffer.As<std::int16_t>();
    EXPECT_EQ(std::vector<std::int16_t>(pcm, pcm + 8),
              (std::vector<std::int16_t>{7, 7, 8, 8, 9, 9, 10, 10}));
    EXPECT_EQ(own[0], 7); // the caller's memory is left alone
}

TEST_F(XaEncoderTest, FileThatCannotBeCreatedIsAFailedState) {
    const std::string path = testing::TempDir() + "no_such_dir_xa/out.xa";
    CXaEncoder encoder(path, true, 2, 44100.0);
    EXPECT_TRUE(encoder.IsBad());
    const auto pcm = Sine(5000, 0.1);
    EXPECT_EQ(encoder.Encode(pcm.data(), 10000), 0);
    EXPECT_FALSE(encoder.Finish());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(XaEncoderTest, FailedWriteIsAFailedState) {
    const std::string path = testing::TempDir() + "xa_full_" + std::to_string(::getpid());
    const FileSizeLimit full(0);
    const auto pcm = Sine(2 * 2016 * 40, 0.1); // 40 sectors, more than one buffer
    for (const unsigned threads : {1u, 2u, 3u, 4u, 5u}) {
        CXaEncoder encoder(path, true, 2, 44100.0, threads);
        ASSERT_FALSE(encoder.IsBad());
        // In blocks, so that the failure comes while the helpers still have work.
        for (std::size_t done = 0; done < pcm.size(); done += 4096) {
            const std::size_t n = std::min<std::size_t>(4096, pcm.size() - done);
            encoder.Encode(pcm.data() + done, static_cast<std::uint32_t>(2 * n));
        }
        EXPECT_FALSE(encoder.Finish()) << threads << " threads";
        EXPECT_TRUE(encoder.IsBad());
        EXPECT_EQ(encoder.Encode(pcm.data(), 4), 0);
    }
    std::filesystem::remove(path);
}

// A file of varied sound: the output rate, channels, input rate and block size.
struct VariedFile {
    bool is37_8kHz;
    std::uint16_t channels;
    double rate;
    std::size_t chunk;
};

// The helper threads change nothing: every file is byte for byte the one the calling
// thread makes alone, over long varied sound, with blocks that cut the units and
// groups anywhere, and blocks longer than the helper takes in at a time (9001 and
// 10007).
TEST_F(XaEncoderTest, ThreadsMakeTheSameFile) {
    const VariedFile cases[] = {
        {true, 2, 44100.0, 4096},  {true, 2, 44100.0, 1002},   {true, 2, 37800.0, 58},
        {false, 2, 44100.0, 3334}, {false, 2, 18900.0, 4096},  {true, 2, 22050.0, 998},
        {true, 1, 44100.0, 4097},  {false, 1, 37800.0, 333},   {true, 1, 37800.0, 13},
        {true, 2, 22050.0, 9001},  {false, 1, 44100.0, 10007},
    };
    for (const VariedFile& c : cases) {
        const auto pcm = xa_test::VariedPcm(240000, c.channels, static_cast<unsigned>(c.chunk));
        const auto alone = EncodeXa({c.is37_8kHz, c.channels, c.rate, 1}, pcm, c.chunk);
        ASSERT_GT(alone.size(), 20u * kXaSectorBytes);
        for (const unsigned threads : {2u, 3u, 4u, 5u})
            EXPECT_EQ(EncodeXa({c.is37_8kHz, c.channels, c.rate, threads}, pcm, c.chunk), alone)
                << c.rate << " Hz to " << (c.is37_8kHz ? 37.8 : 18.9) << " kHz, " << c.channels
                << " channels, chunk " << c.chunk << ", " << threads << " threads";
    }
}

// Threads that stop in the middle of a file, their groups taken in by the calling
// thread, and start again, fewer or more of them, as on a machine that is busy now and
// then, change nothing either.
TEST_F(XaEncoderTest, ThreadsThatStepAsideMidFileMakeTheSameFile) {
    const VariedFile cases[] = {
        {true, 2, 44100.0, 1002},
        {false, 1, 37800.0, 333},
        {true, 2, 22050.0, 4096},
    };
    for (const VariedFile& c : cases) {
        const auto pcm = xa_test::VariedPcm(240000, c.channels, static_cast<unsigned>(c.chunk));
        const auto alone = EncodeXa({c.is37_8kHz, c.channels, c.rate, 1}, pcm, c.chunk);
        const step_aside_phases::CrowdedNowAndThenScope crowding;
        for (const unsigned threads : {2u, 3u, 5u}) {
            unsigned starts = 0;
            EXPECT_EQ(
                EncodeXa({c.is37_8kHz, c.channels, c.rate, threads, true, &starts}, pcm, c.chunk),
                alone)
                << c.rate << " Hz, " << c.channels << " channels, " << threads << " threads";
            // The threads were stopped and started again mid-file. How often depends on
            // their own timing too (threads slower than the calling thread alone stop),
            // so on a loaded machine not every count from two up need have run.
            EXPECT_GE(starts, 2u) << c.rate << " Hz, " << threads << " threads";
        }
    }
}

// Threads that step aside are not started again once so little of the sound is left
// that they would not pay: here the whole sound, some 1800 groups. The first start,
// asked for, is the only one, and the file stays the one the calling thread makes.
TEST_F(XaEncoderTest, ThreadsStayStoppedForTheLastOfTheSound) {
    const auto pcm = xa_test::VariedPcm(240000, 2, 7);
    const auto alone = EncodeXa({true, 2, 44100.0, 1}, pcm, 1002);
    const step_aside_phases::CrowdedNowAndThenScope crowding;
    for (const bool told : {false, true}) {
        unsigned starts = 0;
        EncodeParams p{true, 2, 44100.0, 3, true, &starts};
        p.expectedValues = told ? pcm.size() : 0;
        EXPECT_EQ(EncodeXa(p, pcm, 1002), alone) << told;
        if (told)
            EXPECT_EQ(starts, 1u);
        else
            EXPECT_GE(starts, 2u);
    }
}

// An encoder destroyed with groups still on their way through the threads writes
// them all, as Finish would have.
TEST_F(XaEncoderTest, DestructorFinishesWhatTheThreadsHold) {
    const auto pcm = xa_test::VariedPcm(200000, 2, 11);
    const auto finished = EncodeXa({true, 2, 44100.0, 1}, pcm);
    for (const unsigned threads : {1u, 3u, 5u})
        EXPECT_EQ(EncodeXa({true, 2, 44100.0, threads, false}, pcm), finished)
            << threads << " threads";
}

// Guards the exact output while the coder is made faster: a checksum over the files
// of varied sound at both output rates, mono and stereo, resampled and not.
TEST_F(XaEncoderTest, GoldenChecksum) {
    const VariedFile cases[] = {
        {true, 2, 44100.0, 4096},  {true, 2, 37800.0, 1002}, {false, 2, 44100.0, 4096},
        {false, 2, 18900.0, 333},  {true, 1, 44100.0, 4096}, {true, 1, 37800.0, 97},
        {false, 1, 22050.0, 4096}, {true, 2, 22050.0, 8190},
    };
    std::uint64_t hash = 1469598103934665603ull;
    for (const VariedFile& c : cases) {
        const auto pcm = xa_test::VariedPcm(60000, c.channels, static_cast<unsigned>(c.chunk));
        const auto file = EncodeXa({c.is37_8kHz, c.channels, c.rate}, pcm, c.chunk);
        ASSERT_FALSE(file.empty());
        for (const std::uint8_t b : file)
            hash = (hash ^ b) * 1099511628211ull;
    }
    EXPECT_EQ(hash, 15044739044798201660ull);
}

} // namespace
