/*
 * Runs CMixAv, which interleaves stored video frames with the sectors of an XA file, and takes the
 * output apart sector by sector. A fake video hands out frames of computed bytes, WriteXa makes
 * sound sectors that carry their own number, and KindOf and ExpectFrame recognise both in the
 * result. With sound the sectors are 2336 bytes long, without it 2048. Run reports to a recording
 * progress object and pumps messages through the installed UiServices, which is where a test can
 * cancel it.
 */
#include "media/mix_av.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "media/mix_progress.h"
#include "platform/file_size_limit.h"
#include "platform/ui_services.h"
#include "temp_dir.h"
#include "warning_capture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The long form is 8 subheader bytes, a 32-byte header, 2016 bytes of frame data and 280 zeros.
// The plain form is the header and the data alone.
constexpr std::size_t kRaw = 2336;
constexpr std::size_t kPlain = 2048;
// The same four bytes stand twice in each subheader. KindOf recognises a sector by these eight
// bytes.
constexpr std::array<std::uint8_t, 8> kVideoSub = {0x00, 0x01, 0x48, 0x00, 0x00, 0x01, 0x48, 0x00};
constexpr std::array<std::uint8_t, 8> kXaSub = {0x01, 0x01, 0x64, 0x01, 0x01, 0x01, 0x64, 0x01};

std::uint32_t Le16(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8;
}
// Le16 returns an unsigned value, so moving the upper half up by 16 cannot overflow a signed int.
std::uint32_t Le32(const Bytes& b, std::size_t at) {
    return Le16(b, at) | Le16(b, at + 2) << 16;
}

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The value depends on both frame and position, so misplaced data shows: the same place one sector
// later, 2016 bytes on, differs by 32 (7 * 2016 modulo 256), and the next frame by 31.
std::uint8_t FrameByte(std::int32_t frame, std::uint32_t at) {
    return static_cast<std::uint8_t>(frame * 31 + at * 7 + 1);
}

// Stored frames of the given sizes; a size of 0 stands for a frame that cannot be read.
class FakeEncodedVideo : public CMovVideo {
public:
    // The name turns up in the failure text of a run, and 64 x 48 in each video sector header.
    explicit FakeEncodedVideo(std::vector<std::uint32_t> sizes)
        : CMovVideo("fake.str", 64, 48), m_sizes(std::move(sizes)) {
        SetFrameCount(static_cast<std::uint32_t>(m_sizes.size()));
    }
    std::uint32_t ReadRawFrame(CDynArray& bits, std::int32_t index) override {
        if (index < 0 || static_cast<std::size_t>(index) >= m_sizes.size())
            return 0;
        // A size of 0 makes the read fail while the frame still counts in the total.
        const std::uint32_t size = m_sizes[static_cast<std::size_t>(index)];
        if (size == 0 || !bits.Grow(size))
            return 0;
        for (std::uint32_t i = 0; i < size; ++i)
            bits.Data()[i] = FrameByte(index, i);
        return size;
    }

private:
    std::vector<std::uint32_t> m_sizes;
};

struct RecordingProgress : MixProgress {
    void SetRange(int min, int max) override { range = {min, max}; }
    void SetPos(int pos) override { positions.push_back(pos); }
    void SetCaption(std::string_view text) override { captions.emplace_back(text); }
    bool Cancelled() const override { return cancel; }
    void SetCancel(bool c) override { cancel = c; }
    // A range of -1, -1 cannot be mistaken for one set by a run.
    std::pair<int, int> range{-1, -1};
    std::vector<int> positions;
    std::vector<std::string> captions;
    bool cancel = true; // the run must clear a request left from before
};

// Presses Cancel during the pump that follows the given sector.
struct CancellingUi : UiServices {
    RecordingProgress* progress = nullptr;
    // pumps starts counting at 1, so -1 never matches and the run is not cancelled.
    int cancelAtPump = -1;
    int pumps = 0;
    void PumpMessages() override {
        if (++pumps == cancelAtPump)
            progress->cancel = true;
    }
};

// An XA file of n sectors; byte 8 of sector s is s, so each one can be told apart.
void WriteXa(const std::string& path, int sectors) {
    Bytes bytes;
    for (int s = 0; s < sectors; ++s) {
        // The body also differs from sector to sector, 0x40 + s, so a sector put together from two
        // others is noticed. Byte 8 lies just behind the subheader.
        Bytes sector(kRaw, static_cast<std::uint8_t>(0x40 + s));
        std::copy(kXaSub.begin(), kXaSub.end(), sector.begin());
        sector[8] = static_cast<std::uint8_t>(s);
        bytes.insert(bytes.end(), sector.begin(), sector.end());
    }
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before a mix opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

struct Mode {
    double fps;
    std::uint32_t doubleSpeed, sound, is37_8kHz, stereo;
};
constexpr Mode kSound15x2{15.0, 1, 1, 1, 1}; // audio interval 8
constexpr Mode kVideo15x2{15.0, 1, 0, 1, 1}; // 10 sectors a frame

StreamSettings ModeOf(const Mode& m) {
    StreamSettings mode;
    mode.fps = m.fps;
    mode.audio = m.sound != 0;
    mode.doubleSpeed = m.doubleSpeed != 0;
    mode.is37_8kHz = m.is37_8kHz != 0;
    mode.stereo = m.stereo != 0;
    return mode;
}

// An empty xa means no sound file; the tests pair it with a mode whose sound is 0.
std::unique_ptr<CMixAv> MakeMix(const std::string& out, std::vector<std::uint32_t> sizes,
                                const std::string& xa, const Mode& m) {
    return std::make_unique<CMixAv>(out, std::make_unique<FakeEncodedVideo>(std::move(sizes)), xa,
                                    ModeOf(m));
}

enum class Kind { Video, Sound, Filler, Other };

// Works on files of 2336-byte sectors only. A filler has to be zero throughout, subheader
// included; anything unrecognised is Other and fails the comparison.
Kind KindOf(const Bytes& file, std::size_t sector) {
    const auto* s = file.data() + sector * kRaw;
    if (std::equal(kVideoSub.begin(), kVideoSub.end(), s))
        return Kind::Video;
    if (std::equal(kXaSub.begin(), kXaSub.end(), s))
        return Kind::Sound;
    return std::all_of(s, s + kRaw, [](std::uint8_t b) { return b == 0; }) ? Kind::Filler
                                                                           : Kind::Other;
}

struct VideoSector {
    std::uint32_t secCount, nSectors, frameCount, frameSize;
};
// offset is the start of the video header, which in the long form lies 8 bytes into the sector.
VideoSector HeaderAt(const Bytes& file, std::size_t offset) {
    return {Le16(file, offset + 4), Le16(file, offset + 6), Le32(file, offset + 8),
            Le32(file, offset + 12)};
}

// Checks a frame's sectors: the header fields, the payload (frame bytes, then zeros)
// and, in the 2336-byte form, the zero tail.
void ExpectFrame(const Bytes& file, const std::vector<std::size_t>& sectors,
                 std::size_t sectorBytes, std::int32_t frame, std::uint32_t size) {
    // The header follows the subheader in the long form and starts the sector in the plain one.
    const std::size_t head = sectorBytes == kRaw ? 8 : 0;
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        const std::size_t at = sectors[i] * sectorBytes + head;
        const VideoSector h = HeaderAt(file, at);
        SCOPED_TRACE("frame " + std::to_string(frame + 1) + " sector " +
                     std::to_string(sectors[i]));
        EXPECT_EQ(Le16(file, at), 0x0160u);
        EXPECT_EQ(Le16(file, at + 2), 0x8001u);
        // Sectors count from 0 within their frame, while the frame number in the header counts
        // from 1.
        EXPECT_EQ(h.secCount, i);
        // The count covers the padding sectors too: a 100-byte frame given ten sectors says 10 in
        // each.
        EXPECT_EQ(h.nSectors, sectors.size());
        EXPECT_EQ(h.frameCount, static_cast<std::uint32_t>(frame + 1));
        EXPECT_EQ(h.frameSize, size);
        // The width is the lower half and the height the upper: 64 x 48 reads as 0x00300040.
        EXPECT_EQ(Le32(file, at + 16), 48u << 16 | 64u);
        const std::uint32_t first = FrameByte(frame, 0) | FrameByte(frame, 1) << 8 |
                                    FrameByte(frame, 2) << 16 |
                                    static_cast<std::uint32_t>(FrameByte(frame, 3)) << 24;
        // The first four bytes of the frame are repeated in the header of each of its sectors.
        EXPECT_EQ(Le32(file, at + 20), first);
        EXPECT_EQ(Le32(file, at + 28), 0u);
        for (std::size_t b = 0; b < sectorBytes - head - 32; ++b) {
            const std::uint32_t pos = static_cast<std::uint32_t>(i * 2016 + b);
            // The test on b is needed for the 280-byte tail. There pos already runs into the next
            // sector's data, yet the bytes must be zero.
            const std::uint8_t want = b < 2016 && pos < size ? FrameByte(frame, pos) : 0;
            if (file[at + 32 + b] != want) {
                ADD_FAILURE() << "payload byte " << b;
                // One mismatch is enough; reporting every byte of a wrong sector would bury it.
                break;
            }
        }
    }
}

class MixAv : public ::testing::Test {
protected:
    void SetUp() override {
        ui.progress = &progress;
        SetUiServices(&ui);
    }
    // The service points at members of this fixture, so it is removed before they are destroyed.
    void TearDown() override { SetUiServices(nullptr); }

    TempDir dir{"mix_av"};
    RecordingProgress progress;
    CancellingUi ui;
    WarningCapture warnings;
};

// Interval 8 at 15 fps double speed: the frames get 9, 9, 9, 8 video sectors in turn.
TEST_F(MixAv, SoundSectorsAtEveryEighthPositionAndTheFramesAroundThem) {
    // The last of 20 sound sectors stands at 19 * 8 + 7 = 159, which makes the stream 160 sectors
    // long.
    WriteXa(dir / "s.xa", 20);
    auto mix = MakeMix(dir / "out.str", {100, 100, 100, 100, 100}, dir / "s.xa", kSound15x2);
    ASSERT_FALSE(mix->IsBad());
    EXPECT_EQ(mix->Run(progress), JobStatus::Done);
    // The flag was up before the run, so this shows that Run clears it at the start.
    EXPECT_FALSE(progress.cancel);
    EXPECT_TRUE(warnings.Texts().empty());

    const Bytes file = ReadAll(dir / "out.str");
    // The sound outlasts the video: zero sectors at the video positions until the
    // last whole XA sector, which ends the stream.
    ASSERT_EQ(file.size(), 160 * kRaw);
    // Sector numbers per frame. Positions 7, 15, 23, 31, 39 and 47 are missing because sound
    // stands there: 50 positions less 6 are the 44 sectors of 9 + 9 + 9 + 8 + 9.
    const std::vector<std::vector<std::size_t>> frames = {{0, 1, 2, 3, 4, 5, 6, 8, 9},
                                                          {10, 11, 12, 13, 14, 16, 17, 18, 19},
                                                          {20, 21, 22, 24, 25, 26, 27, 28, 29},
                                                          {30, 32, 33, 34, 35, 36, 37, 38},
                                                          {40, 41, 42, 43, 44, 45, 46, 48, 49}};
    for (std::size_t f = 0; f < frames.size(); ++f)
        ExpectFrame(file, frames[f], kRaw, static_cast<std::int32_t>(f), 100);
    for (std::size_t k = 0; k < 160; ++k) {
        SCOPED_TRACE("sector " + std::to_string(k));
        if (k % 8 == 7) {
            ASSERT_EQ(KindOf(file, k), Kind::Sound);
            // Sound sectors are taken in file order: position 7 holds sector 0 and position 15
            // sector 1.
            EXPECT_EQ(file[k * kRaw + 8], k / 8);
            EXPECT_TRUE(
                std::equal(file.begin() + k * kRaw + 9, file.begin() + (k + 1) * kRaw,
                           Bytes(kRaw - 9, static_cast<std::uint8_t>(0x40 + k / 8)).begin()));
        } else {
            EXPECT_EQ(KindOf(file, k), k < 50 ? Kind::Video : Kind::Filler);
        }
    }
}

TEST_F(MixAv, VideoLongerThanSoundGetsFillersOnlyBetweenRealSectors) {
    WriteXa(dir / "s.xa", 2);
    // A torn last XA sector is dropped.
    std::ofstream(dir / "s.xa", std::ios::binary | std::ios::app).write("torn", 4);
    auto mix = MakeMix(dir / "out.str", {100, 100, 100, 100, 100}, dir / "s.xa", kSound15x2);
    ASSERT_EQ(mix->Run(progress), JobStatus::Done);
    const Bytes file = ReadAll(dir / "out.str");
    ASSERT_EQ(file.size(), 50 * kRaw); // ends with the last video sector
    for (std::size_t k = 0; k < 50; ++k) {
        // The two sound sectors land at 7 and 15. The sound positions 23, 31, 39 and 47 are still
        // kept, as fillers, so that the video stays where it would be with sound.
        const Kind want = k % 8 != 7 ? Kind::Video : k < 16 ? Kind::Sound : Kind::Filler;
        EXPECT_EQ(KindOf(file, k), want) << "sector " << k;
    }
    ExpectFrame(file, {40, 41, 42, 43, 44, 45, 46, 48, 49}, kRaw, 4, 100);
}

TEST_F(MixAv, WithoutSoundFramesArePackedInThePatternAndPaddedWithZeros) {
    // The mode gives 10 sectors a frame: a frame of one sector takes ten, and one that
    // needs 13 is written whole after a warning.
    auto mix = MakeMix(dir / "out.str", {100, 25000, 2016}, "", kVideo15x2);
    ASSERT_FALSE(mix->IsBad());
    ASSERT_EQ(mix->Run(progress), JobStatus::Done);
    // 25000 bytes need 13 sectors, as 12 * 2016 is 24192. The text goes out as a warning and the
    // run still ends as Done.
    EXPECT_EQ(warnings.Texts(),
              std::vector<std::string>{"The size of frame 2 is too large. It must be less than 10 "
                                       "sectors"});
    const Bytes file = ReadAll(dir / "out.str");
    // 10 + 13 + 10 sectors. The oversized frame pushes the next one back to sector 23.
    ASSERT_EQ(file.size(), 33 * kPlain);
    std::vector<std::size_t> sectors(10);
    std::iota(sectors.begin(), sectors.end(), 0);
    ExpectFrame(file, sectors, kPlain, 0, 100);
    sectors.resize(13);
    std::iota(sectors.begin(), sectors.end(), 10);
    ExpectFrame(file, sectors, kPlain, 1, 25000);
    sectors.resize(10);
    std::iota(sectors.begin(), sectors.end(), 23);
    // 2016 bytes fill the first sector exactly; the other nine carry a header and zeros.
    ExpectFrame(file, sectors, kPlain, 2, 2016);

    // Progress runs over the frames and is reset at the end.
    EXPECT_EQ(progress.range, std::make_pair(0, 3));
    EXPECT_EQ(progress.captions.front(), "Video + Sound (Video:1/3)");
    // There is one caption for each sector written, so entry 32 belongs to the last of the 33.
    EXPECT_EQ(progress.captions[32], "Video + Sound (Video:3/3)");
    EXPECT_EQ(progress.captions.back(), "");
    // Sector 12 lies in the second frame, which covers 10 to 22. Positions count frames from 1.
    EXPECT_EQ(progress.positions[12], 2);
    EXPECT_EQ(progress.positions.back(), 0);
}

TEST_F(MixAv, CancelKeepsTheSectorsWrittenSoFar) {
    ui.cancelAtPump = 5;
    auto mix = MakeMix(dir / "out.str", {100, 100, 100}, "", kVideo15x2);
    EXPECT_EQ(mix->Run(progress), JobStatus::Cancelled);
    // Messages are pumped once a sector, so the stop comes in the middle of the first frame. The
    // partial file stays.
    EXPECT_EQ(ReadAll(dir / "out.str").size(), 5 * kPlain);
    EXPECT_EQ(progress.captions.back(), "");
    EXPECT_EQ(progress.positions.back(), 0);
}

TEST_F(MixAv, AFrameThatCannotBeReadFailsTheRun) {
    auto mix = MakeMix(dir / "out.str", {100, 0, 100}, "", kVideo15x2);
    EXPECT_EQ(mix->Run(progress), JobStatus::Failed);
    EXPECT_EQ(warnings.Texts(),
              std::vector<std::string>{"Interleave job failed: frame 2 of 3 cannot be read from "
                                       "fake.str; frames written to " +
                                       dir / "out.str" + ": 1"});
    // The frame before the failure is complete on disk. The message counts from 1, so index 1 is
    // frame 2.
    EXPECT_EQ(ReadAll(dir / "out.str").size(), 10 * kPlain);
}

TEST_F(MixAv, AFailedWriteFailsTheRunWithOneWarning) {
    const FileSizeLimit full(0);
    auto mix = MakeMix(dir / "full.str", std::vector<std::uint32_t>(20, 3000), "", kVideo15x2);
    // The output still opens under the limit; it is the first data written that fails.
    ASSERT_FALSE(mix->IsBad());
    EXPECT_EQ(mix->Run(progress), JobStatus::Failed);
    // A failed write leaves the cancel flag up, although a run clears it when it starts.
    EXPECT_TRUE(progress.cancel);
    // Twenty frames of ten sectors follow, but the run stops and does not warn for each.
    ASSERT_EQ(warnings.Texts().size(), 1u);
    // rfind with position 0 tests for a prefix. The rest of the text is left open.
    EXPECT_EQ(warnings.Texts()[0].rfind("Write error: Couldn't write ", 0), 0u)
        << warnings.Texts()[0];
}

TEST_F(MixAv, FailuresToOpenLeaveAFailedObject) {
    WriteXa(dir / "s.xa", 2);
    struct Case {
        std::string name, out, xa;
        Mode mode;
        std::vector<std::string> texts;
    } cases[] = {
        {"refused mode",
         dir / "a.str",
         dir / "s.xa",
         {7.0, 1, 1, 1, 1},
         {"7.000000: Invalid frame rate",
          "Cannot select this mode.\n[7.0fps, No Leap, 1ch,    Audio, x2, 37.8KHz, Stereo]"}},
        {"no XA file",
         dir / "b.str",
         dir / "none.xa",
         kSound15x2,
         {"Cannnot open " + dir / "none.xa"}},
        {"no output directory",
         dir / "no/c.str",
         dir / "s.xa",
         kSound15x2,
         {"Cannnot open " + dir / "no/c.str"}},
        {"output over the sound",
         dir / "s.xa",
         dir / "s.xa",
         kSound15x2,
         {"Cannot write " + dir / "s.xa" + " over one of its sources"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.Clear();
        // The constructor does all the checking and opening, so the texts are complete before Run
        // is called.
        auto mix = MakeMix(c.out, {100}, c.xa, c.mode);
        EXPECT_TRUE(mix->IsBad());
        EXPECT_EQ(warnings.Texts(), c.texts);
        // Run may be called on a failed object; it answers Failed.
        EXPECT_EQ(mix->Run(progress), JobStatus::Failed);
    }
    // The sound file named as output keeps its length, so the clash is found before the output is
    // opened and emptied.
    EXPECT_EQ(ReadAll(dir / "s.xa").size(), 2 * kRaw);
    // A missing video object also gives a failed mix.
    EXPECT_TRUE(CMixAv(dir / "d.str", nullptr, "", StreamSettings{}).IsBad());
}

// A video of one file per frame: the output may be none of them, not only the
// first, which names the video.
TEST_F(MixAv, AnOutputOverAnyFrameFileOfTheVideoIsRefused) {
    class Frames : public FakeEncodedVideo {
    public:
        Frames(const TempDir& d) : FakeEncodedVideo({100, 100, 100}), m_dir(d) {
            // The video goes by the name of its first frame file, while the output in this test is
            // the third. Comparing the video's name alone would miss the clash.
            m_fileName = d / "v0000.bs";
        }
        std::string FrameFileName(std::int32_t i) const override {
            return m_dir / ("v000" + std::to_string(i) + ".bs");
        }

    private:
        // Held by reference: the fixture's directory outlives the mix, which is local to the test.
        const TempDir& m_dir;
    };
    for (int i = 0; i < 3; ++i)
        dir.Write("v000" + std::to_string(i) + ".bs", Bytes(100, static_cast<std::uint8_t>(i)));
    const CMixAv mix(dir / "v0002.bs", std::make_unique<Frames>(dir), "", ModeOf(kVideo15x2));
    EXPECT_TRUE(mix.IsBad());
    EXPECT_EQ(warnings.Texts(), std::vector<std::string>{"Cannot write " + dir / "v0002.bs" +
                                                         " over one of its sources"});
    // The frame still holds its 100 bytes of 2, so the refusal came before any writing.
    EXPECT_EQ(ReadAll(dir / "v0002.bs"), Bytes(100, 2));
}

TEST_F(MixAv, AVideoTheFactoryCannotOpenIsAFailedObject) {
    WriteXa(dir / "s.xa", 2);
    // This constructor opens the video itself, by path and format name. The sound file and the
    // mode are valid, so the failure can come only from the video.
    const CMixAv mix(dir / "out.str", dir / "none.str", "str (KOVA)", dir / "s.xa",
                     ModeOf(kSound15x2));
    EXPECT_TRUE(mix.IsBad());
    EXPECT_EQ(warnings.Texts(), std::vector<std::string>{"Cannot open " + dir / "none.str"});
    // The video is opened before the output is created, so a failure leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.str"));
}

} // namespace
