#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/conv_engine.h"
#include "engine/pack_channel.h"
#include "media/temp_dir.h"
#include "media/warning_capture.h"
#include "platform/build_variant.h"
#include "platform/ui_services.h"

#include "job_recorders.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

constexpr std::size_t kXa = 2336;
constexpr std::size_t kPlain = 2048;

std::uint16_t Le16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
void PutLe16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Recognisable filler: every sector of every file differs.
void Fill(Bytes& b, std::size_t from, int seed) {
    for (std::size_t i = from; i < b.size(); ++i)
        b[i] = static_cast<std::uint8_t>(seed * 31 + i * 7 + 1);
}

// An XA sound sector: 37.8 kHz stereo subheader, sound bytes, 24 zero bytes.
Bytes XaSector(int i) {
    Bytes b(kXa, 0);
    Fill(b, 8, i);
    std::fill(b.end() - 24, b.end(), 0);
    const std::uint8_t sub[] = {0x01, 0x01, 0x64, 0x01, 0x01, 0x01, 0x64, 0x01};
    std::copy(std::begin(sub), std::end(sub), b.begin());
    return b;
}

// The 32-byte STR video header and payload, as the 2048-byte form holds them.
Bytes StrSector(int i, std::uint16_t type = 0x8001) {
    Bytes b(kPlain, 0);
    Fill(b, 4, i + 100);
    PutLe16(b, 0, 0x0160);
    PutLe16(b, 2, type);
    return b;
}

// The same behind the video subheader, with a 280-byte tail, as the 2336-byte form.
Bytes Str2336Sector(int i) {
    Bytes b = {0x00, 0x01, 0x48, 0x00, 0x00, 0x01, 0x48, 0x00};
    const Bytes s = StrSector(i);
    b.insert(b.end(), s.begin(), s.end());
    b.resize(kXa, 0xEE);
    return b;
}

Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Slice(const Bytes& b, std::size_t at, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                 b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// What a 2048-byte STR sector becomes in the 2336-byte output.
Bytes AsVideoSector(const Bytes& str, std::uint8_t channel) {
    Bytes b = {0x00, channel, 0x48, 0x00, 0x00, channel, 0x48, 0x00};
    b.insert(b.end(), str.begin(), str.end());
    b.resize(kXa, 0);
    return b;
}

using test_support::Caption;
using test_support::Gauge;

// Counts pumps and, when asked, presses Cancel in one of them.
struct PumpUi : UiServices {
    Strings* log;
    int cancelAtPump = -1;
    int pumps = 0;
    void PumpMessages() override {
        log->push_back("pump");
        if (++pumps == cancelAtPump)
            Engine().m_cancel = true;
    }
};

class Packing : public ::testing::Test {
protected:
    void SetUp() override {
        Engine() = CConvEngine();
        ui.log = gauge.log = caption.log = &log;
        SetUiServices(&ui);
    }
    void TearDown() override {
        SetUiServices(nullptr);
        SetCurrentBuild(kTovixBuild);
        Engine() = CConvEngine();
    }

    // Writes a channel file and opens it into record k.
    void AddChannel(std::size_t k, const Bytes& content, std::uint32_t fileType,
                    PackTermination termination = PackTermination::NoData,
                    std::uint16_t length = 0) {
        const std::string name = "ch" + std::to_string(k);
        dir.Write(name, content);
        ASSERT_TRUE(channels[k].Open((dir / name).c_str(), fileType, termination, length));
    }

    // Packs the first count records into a fresh file and gives back its bytes.
    Bytes Pack(std::uint16_t count, bool subheader = true) {
        PackOutputFile out;
        EXPECT_TRUE(out.Open(dir / "out.str"));
        result = Engine().PackChannels(out.File(), channels.Channels(), count, subheader);
        EXPECT_TRUE(out.Close());
        std::ifstream in(dir / "out.str", std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    TempDir dir{"pack"};
    WarningCapture warnings;
    PackChannelSet channels;
    Strings log;
    PumpUi ui;
    Gauge gauge;
    Caption caption;
    JobStatus result = JobStatus::Failed;
};

constexpr auto kSubheaderFile = static_cast<std::uint32_t>(PackFileType::SubheaderFile);
constexpr auto kVideoFile = static_cast<std::uint32_t>(PackFileType::VideoFile);
constexpr auto kDataFile = static_cast<std::uint32_t>(PackFileType::DataFile);

TEST_F(Packing, XaAndStrChannelsAreInterleavedAndStamped) {
    AddChannel(0, Concat({XaSector(0), XaSector(1), XaSector(2)}), kSubheaderFile);
    std::vector<Bytes> str;
    for (int i = 0; i < 5; ++i)
        str.push_back(Str2336Sector(i));
    AddChannel(1, Concat(str), kSubheaderFile);

    const Bytes out = Pack(2);
    EXPECT_EQ(result, JobStatus::Done);
    EXPECT_TRUE(warnings.Texts().empty());
    ASSERT_EQ(out.size(), 10 * kXa);
    for (int round = 0; round < 5; ++round) {
        Bytes xa(kXa, 0); // an idle channel's empty sector after the third round
        if (round < 3) {
            xa = XaSector(round);
            xa[1] = xa[5] = 0;
            if (round == 2)
                xa[2] = xa[6] = 0xE4;
        }
        EXPECT_EQ(Slice(out, (2 * round) * kXa, kXa), xa) << "round " << round;

        Bytes video = str[static_cast<std::size_t>(round)];
        video[1] = video[5] = 1;
        PutLe16(video, 10, 0x8401);
        if (round == 4)
            video[2] = video[6] = 0xC8;
        EXPECT_EQ(Slice(out, (2 * round + 1) * kXa, kXa), video) << "round " << round;
    }
}

TEST_F(Packing, TypeWordKeepsItsOtherBitsAndTakesTheLowFiveBitsOfTheChannel) {
    PackChannel many[34];
    dir.Write("a", StrSector(0, 0xFFFF));
    dir.Write("b", StrSector(1, 0x0000));
    ASSERT_TRUE(many[5].Open((dir / "a").c_str(), kVideoFile, PackTermination::NoData, 0));
    ASSERT_TRUE(many[33].Open((dir / "b").c_str(), kVideoFile, PackTermination::NoData, 0));

    PackOutputFile out;
    ASSERT_TRUE(out.Open(dir / "out.str"));
    EXPECT_EQ(Engine().PackChannels(out.File(), many, 34, true), JobStatus::Done);
    ClosePackChannelFiles(many);
    ASSERT_TRUE(out.Close());
    std::ifstream in(dir / "out.str", std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), 34 * kXa);

    const Bytes five = Slice(bytes, 5 * kXa, kXa);
    EXPECT_EQ(five[1], 5);
    EXPECT_EQ(Le16(five, 10), 0x83FF | 5 << 10);
    const Bytes last = Slice(bytes, 33 * kXa, kXa);
    EXPECT_EQ(last[1], 33); // the whole index in the subheader
    EXPECT_EQ(last[5], 33);
    EXPECT_EQ(Le16(last, 10), 1 << 10);
}

TEST_F(Packing, SubheaderFileStampsOnlyVideoAndAudioSectors) {
    Bytes data = XaSector(0); // submode 0x08 without real-time: neither
    data[2] = data[6] = 0x08;
    PutLe16(data, 10, 0x8001);
    Bytes audio = XaSector(1);
    PutLe16(audio, 10, 0x8001); // audio: channel bytes only, no type word
    AddChannel(3, Concat({data, audio}), kSubheaderFile);

    const Bytes out = Pack(4);
    ASSERT_EQ(out.size(), 8 * kXa);
    EXPECT_EQ(Slice(out, 3 * kXa, kXa), data);
    Bytes stamped = audio;
    stamped[1] = stamped[5] = 3;
    stamped[2] = stamped[6] = 0xE4;
    EXPECT_EQ(Slice(out, 7 * kXa, kXa), stamped);
}

struct TerminationCase {
    PackTermination termination;
    std::uint16_t length;
    int endSectors;
    bool video;
};

class Terminations : public Packing, public ::testing::WithParamInterface<TerminationCase> {};

TEST_P(Terminations, FollowTheDataSectors) {
    const TerminationCase c = GetParam();
    const Bytes s0 = StrSector(0), s1 = StrSector(1);
    AddChannel(2, Concat({s0, s1}), kVideoFile, c.termination, c.length);

    const Bytes out = Pack(3);
    EXPECT_EQ(result, JobStatus::Done);
    const std::size_t rounds = 2 + static_cast<std::size_t>(c.endSectors);
    ASSERT_EQ(out.size(), 3 * rounds * kXa);
    auto sector = [&](std::size_t round, std::size_t channel) {
        return Slice(out, (3 * round + channel) * kXa, kXa);
    };
    for (std::size_t r = 0; r < rounds; ++r) {
        EXPECT_EQ(sector(r, 0), Bytes(kXa, 0));
        EXPECT_EQ(sector(r, 1), Bytes(kXa, 0));
    }

    Bytes first = AsVideoSector(s0, 2), last = AsVideoSector(s1, 2);
    PutLe16(first, 10, 0x8801);
    PutLe16(last, 10, 0x8801);
    last[2] = last[6] = 0xC8;
    EXPECT_EQ(sector(0, 2), first);
    EXPECT_EQ(sector(1, 2), last);

    Bytes end(kXa, 0);
    if (c.video) {
        // No end-of-file bit; id, type, secCount 0, nSectors 0, frameCount 1.
        end = {0x00, 0x02, 0x48, 0x00, 0x00, 0x02, 0x48, 0x00, 0x60,
               0x01, 0x01, 0x88, 0,    0,    0,    0,    1};
        end.resize(kXa, 0);
    }
    for (std::size_t r = 2; r < rounds; ++r)
        EXPECT_EQ(sector(r, 2), end) << "round " << r;
    EXPECT_EQ(channels[2].m_end_written, c.endSectors);
}

INSTANTIATE_TEST_SUITE_P(
    Packing, Terminations,
    ::testing::Values(TerminationCase{PackTermination::VideoSector, 3, 3, true},
                      TerminationCase{PackTermination::NullSector, 2, 2, false},
                      TerminationCase{PackTermination::NullSector, 0, 0, false},
                      TerminationCase{PackTermination::NoData, 4, 0, false}));

// An empty input is a channel that ends at once: one end-of-file sector each.
TEST_F(Packing, EmptyFilesEndAtOnce) {
    AddChannel(0, {}, kSubheaderFile);
    AddChannel(1, {}, kVideoFile);
    AddChannel(2, {}, kDataFile);

    const Bytes out = Pack(3);
    ASSERT_EQ(out.size(), 3 * kXa);
    Bytes sub(kXa, 0);
    sub[2] = sub[6] = 0x80; // a zero submode gets no channel
    EXPECT_EQ(Slice(out, 0, kXa), sub);
    Bytes video = AsVideoSector(Bytes(kPlain, 0), 1);
    video[2] = video[6] = 0xC8;
    PutLe16(video, 10, 1 << 10); // only the channel bits
    EXPECT_EQ(Slice(out, kXa, kXa), video);
    Bytes data = AsVideoSector(Bytes(kPlain, 0), 2);
    data[2] = data[6] = 0xC8;
    EXPECT_EQ(Slice(out, 2 * kXa, kXa), data);
    EXPECT_EQ(result, JobStatus::Done);
    EXPECT_TRUE(warnings.Texts().empty());
}

TEST_F(Packing, DataFileKeepsItsBytesAndAShortLastUnitIsZeroFilled) {
    Bytes file(kPlain + 100);
    Fill(file, 0, 9);
    AddChannel(0, file, kDataFile);

    const Bytes out = Pack(1);
    ASSERT_EQ(out.size(), 2 * kXa);
    EXPECT_EQ(Slice(out, 0, kXa), AsVideoSector(Slice(file, 0, kPlain), 0));
    Bytes tail = AsVideoSector(Slice(file, kPlain, 100), 0);
    tail[2] = tail[6] = 0xC8;
    EXPECT_EQ(Slice(out, kXa, kXa), tail);
}

TEST_F(Packing, PlainFormIsTheXaFormWithoutSubheaderAndTail) {
    auto fill = [this] {
        AddChannel(0, Concat({XaSector(0), XaSector(1)}), kSubheaderFile);
        AddChannel(1, Concat({Str2336Sector(0), Str2336Sector(1), Str2336Sector(2)}),
                   kSubheaderFile, PackTermination::NullSector, 1);
        AddChannel(2, StrSector(0), kVideoFile, PackTermination::VideoSector, 2);
        AddChannel(3, Bytes(kPlain + 5, 0x5A), kDataFile);
    };
    fill();
    const Bytes xa = Pack(5, true);
    ClosePackChannelFiles(channels.Channels());
    for (PackChannel& c : channels.Channels())
        c = PackChannel();
    fill();
    const Bytes plain = Pack(5, false);
    EXPECT_EQ(result, JobStatus::Done);

    ASSERT_EQ(xa.size() % kXa, 0u);
    const std::size_t sectors = xa.size() / kXa;
    EXPECT_EQ(sectors, 4u * 5u);
    ASSERT_EQ(plain.size(), sectors * kPlain);
    for (std::size_t i = 0; i < sectors; ++i)
        EXPECT_EQ(Slice(plain, i * kPlain, kPlain), Slice(xa, i * kXa + 8, kPlain)) << i;
}

TEST_F(Packing, NoChannelsWritesNothing) {
    const Bytes out = Pack(0);
    EXPECT_EQ(result, JobStatus::Done);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(ui.pumps, 1);
}

TEST_F(Packing, GaugeRunsOverTheLargestFileInStepsOfOneXaSector) {
    AddChannel(0, Bytes(3 * kPlain, 1), kVideoFile);
    AddChannel(1, XaSector(0), kSubheaderFile);
    Engine().m_gauge = &gauge;
    Engine().m_caption = &caption;

    Pack(2, false);
    EXPECT_EQ(result, JobStatus::Done);
    EXPECT_EQ(log, (Strings{"range 0..6144", "pos 2336", "invalidate", "pump", "pos 4672",
                            "invalidate", "pump", "pos 7008", "invalidate", "pump", "pos 0",
                            "invalidate", "caption ''"}));
}

TEST_F(Packing, CancelFinishesTheRoundAndFails) {
    AddChannel(0, Bytes(5 * kPlain, 1), kDataFile);
    AddChannel(1, Bytes(5 * kPlain, 2), kDataFile);
    Engine().m_cancel = true; // a request made before the pack is forgotten
    ui.cancelAtPump = 2;

    const Bytes out = Pack(2);
    EXPECT_EQ(result, JobStatus::Cancelled);
    EXPECT_EQ(out.size(), 4 * kXa);
    EXPECT_EQ(ui.pumps, 2);
    EXPECT_TRUE(warnings.Texts().empty());
}

TEST_F(Packing, WriteFailureFailsThePack) {
    AddChannel(0, Bytes(3 * kPlain, 1), kDataFile);
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (!full)
        GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(Engine().PackChannels(full, channels.Channels(), 1, true), JobStatus::Failed);
    std::fclose(full);
    EXPECT_TRUE(Engine().m_cancel);
    EXPECT_EQ(warnings.Texts(), Strings{"Cannot write data."});
}

TEST_F(Packing, MissingOutputFailsAsAWriteFailure) {
    AddChannel(0, Bytes(kPlain, 1), kDataFile);
    EXPECT_EQ(Engine().PackChannels(nullptr, channels.Channels(), 1, true), JobStatus::Failed);
    EXPECT_EQ(warnings.Texts(), Strings{"Cannot write data."});
}

TEST_F(Packing, FileThatShrinksOrGrowsUnderThePackEndsWhereItsBytesEnd) {
    AddChannel(0, Bytes(3 * kPlain, 1), kDataFile);
    AddChannel(1, Bytes(kPlain, 2), kDataFile);
    std::filesystem::resize_file(dir / "ch0", kPlain + 10);
    std::filesystem::resize_file(dir / "ch1", 4 * kPlain);
    ui.cancelAtPump = 10; // a channel that never ends fails here instead of hanging

    const Bytes out = Pack(2);
    // What the shrunk file lost is missing from the pack: the round ends, the pack fails.
    EXPECT_EQ(result, JobStatus::Failed);
    EXPECT_EQ(warnings.Texts(), Strings{"Pack job failed: " + dir / "ch0" + " ends after " +
                                        std::to_string(kPlain + 10) + " of " +
                                        std::to_string(3 * kPlain) + " bytes"});
    ASSERT_EQ(out.size(), 4 * kXa);
    Bytes shortUnit = AsVideoSector(Bytes(10, 1), 0);
    shortUnit[2] = shortUnit[6] = 0xC8;
    EXPECT_EQ(Slice(out, 2 * kXa, kXa), shortUnit);
    EXPECT_EQ(out[kXa + 2], 0xC8); // the grown file stops at its size at open
    EXPECT_EQ(Slice(out, 3 * kXa, kXa), Bytes(kXa, 0));
}

TEST_F(Packing, UnknownStateIsReportedAndEndsThePack) {
    channels[0].m_state = static_cast<PackState>(7);
    const Bytes out = Pack(1);
    EXPECT_EQ(result, JobStatus::Failed);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(warnings.Texts(), Strings{"No such file state\n"});
}

TEST_F(Packing, SubHeaderFlagBuildReadsTheFileTypeAsTheFlag) {
    BuildVariant older = kTovixBuild;
    older.packSubHeaderFlag = true;
    SetCurrentBuild(older);
    AddChannel(0, XaSector(0), 1);          // set: whole 2336-byte sectors
    AddChannel(1, StrSector(0, 0x8001), 0); // clear: video sectors, type stamped
    AddChannel(2, StrSector(1, 0x8001), 2); // no data files: any other value is set

    const Bytes out = Pack(3);
    ASSERT_EQ(out.size(), 3 * kXa); // channel 2 reads 2048 of 2336 bytes and ends
    Bytes xa = XaSector(0);
    xa[1] = xa[5] = 0;
    xa[2] = xa[6] = 0xE4;
    EXPECT_EQ(Slice(out, 0, kXa), xa);
    EXPECT_EQ(Le16(out, kXa + 10), 0x8401);
    Bytes whole = StrSector(1, 0x8001); // submode 0x01: no stamp, only the end mark
    whole[2] = whole[6] = 0x81;
    EXPECT_EQ(Slice(out, 2 * kXa, kPlain), whole);
}

TEST(PackChannelRecord, OpenFillsTheRecordOrReportsTheName) {
    TempDir dir("pack_open");
    WarningCapture warnings;
    dir.Write("in", Bytes(5000, 3));
    PackChannelSet set;
    EXPECT_EQ(set[0].m_state, PackState::Idle);
    ASSERT_TRUE(set[0].Open((dir / "in").c_str(), kDataFile, PackTermination::VideoSector, 7));
    EXPECT_NE(set[0].m_file, nullptr);
    EXPECT_EQ(set[0].m_state, PackState::Copying);
    EXPECT_EQ(set[0].m_bytes_left, 5000u);
    EXPECT_EQ(set[0].m_file_type, kDataFile);
    EXPECT_EQ(set[0].m_termination, PackTermination::VideoSector);
    EXPECT_EQ(set[0].m_end_wanted, 7);
    EXPECT_EQ(set[0].m_end_written, 0);

    const std::string missing = dir / "missing";
    EXPECT_FALSE(set[1].Open(missing.c_str(), kDataFile, PackTermination::NoData, 0));
    EXPECT_EQ(set[1].m_file, nullptr);
    EXPECT_EQ(set[1].m_state, PackState::Idle);
    EXPECT_EQ(set[1].m_name, missing);
    EXPECT_EQ(warnings.Texts(), Strings{"Cannot open " + missing});
}

int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

TEST(PackChannelRecord, SetClosesTheFilesItsRecordsHold) {
    TempDir dir("pack_set");
    dir.Write("in", Bytes(10, 3));
    const int before = OpenDescriptors();
    {
        PackChannelSet set;
        ASSERT_TRUE(set[4].Open((dir / "in").c_str(), kDataFile, PackTermination::NoData, 0));
        ASSERT_TRUE(set[31].Open((dir / "in").c_str(), kDataFile, PackTermination::NoData, 0));
        EXPECT_EQ(OpenDescriptors(), before + 2);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(PackOutput, ReportsAnOutputThatCannotBeCreatedAndRemovesAFailedOne) {
    TempDir dir("pack_output");
    WarningCapture warnings;
    PackOutputFile out;
    const std::string bad = dir / "no/such/dir/out.str";
    EXPECT_FALSE(out.Open(bad));
    EXPECT_EQ(out.File(), nullptr);
    EXPECT_EQ(warnings.Texts(), Strings{"Cannot open " + bad});

    // Removed, the output never takes its name; a file that had it stays.
    ASSERT_TRUE(out.Open(dir / "out.str"));
    std::fputs("half", out.File());
    out.Remove();
    EXPECT_FALSE(std::filesystem::exists(dir / "out.str"));
    dir.Write("out.str", {'o', 'l', 'd'});
    ASSERT_TRUE(out.Open(dir / "out.str"));
    std::fputs("half", out.File());
    EXPECT_EQ(std::filesystem::file_size(dir / "out.str"), 3u);
    out.Remove();
    EXPECT_EQ(std::filesystem::file_size(dir / "out.str"), 3u);
    // Closed, it takes the name whole.
    ASSERT_TRUE(out.Open(dir / "out.str"));
    std::fputs("whole", out.File());
    EXPECT_TRUE(out.Close());
    EXPECT_EQ(std::filesystem::file_size(dir / "out.str"), 5u);
}

} // namespace
