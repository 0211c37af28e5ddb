/*
 * Checks how CStrStream reads a stream: telling 2048-byte from 2336-byte sectors, building the
 * seek index and giving back frame bytes. Each test joins sectors in memory, writes them into its
 * own TempDir, opens the file with OpenReader and compares counts, offsets and payloads. Frame
 * indexes passed to the reader count from 0, whatever number the first header carries. The last
 * tests feed files that are no streams, or whose headers contradict their bytes, and expect a
 * warning, a zero count or a lost frame.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "media/str_format.h"
#include "media/str_stream.h"
#include "media/str_test_files.h"
#include "media/temp_dir.h"
#include "media/warning_capture.h"

namespace {

// The false does not force the 2048-byte form: the reader finds the form from the file, and the
// same call opens raw.str as a 2336-byte stream.
std::unique_ptr<CStrStream> OpenReader(const std::string& path) {
    return std::make_unique<CStrStream>(path, MMIO_ALLOCBUF, false,
                                        std::make_unique<CStrVideoHeader>());
}

// The frame bytes a reader must give: the payloads of the frame's sectors, cut.
Bytes ExpectedFrame(std::uint32_t frameCount, std::uint32_t sectors, std::uint32_t size) {
    Bytes out;
    // The sector count is passed as 0 whatever the real one is, so comparisons hold only while
    // StrPayload's bytes do not depend on it.
    for (std::uint32_t s = 0; s < sectors; ++s)
        Append(out, StrPayload({static_cast<std::uint16_t>(s), 0, frameCount}));
    // Drops the padding of the last payload: 2 sectors hold 2 * 2016 = 4032 bytes, of which a
    // 4000-byte frame keeps 4000.
    out.resize(size);
    return out;
}

Bytes BufferBytes(const CDynArray& b, std::uint32_t n) {
    return Bytes(b.Data(), b.Data() + n);
}

TEST(StrStreamRead, ThreeFramesOf2048ByteSectorsAreIndexedAndFound) {
    TempDir dir("str_read");
    Bytes file;
    Append(file, StrFrame(1, 2, 4000));
    Append(file, StrFrame(2, 1, 100));
    Append(file, StrFrame(3, 3, 5000));
    WriteBytes(dir / "three.str", file);

    auto s = OpenReader(dir / "three.str");
    ASSERT_FALSE(s->IsBad());
    EXPECT_FALSE(s->Is2336Form());
    EXPECT_EQ(s->GetFrameCount(), 3u);
    EXPECT_EQ(s->GetWidth(), 16u);
    EXPECT_EQ(s->GetHeight(), 16u);
    // The index has one entry for every tenth frame and then the end of the stream. Three frames
    // need only the entry for frame 0, and the end is (2 + 1 + 3) * 2048 = 12288.
    EXPECT_EQ(std::vector<std::int64_t>(s->SeekIndex().begin(), s->SeekIndex().end()),
              (std::vector<std::int64_t>{0, 12288}));
    EXPECT_EQ(s->FrameOffset(0), 0);
    EXPECT_EQ(s->FrameOffset(1), 4096);
    EXPECT_EQ(s->FrameOffset(2), 6144);

    CDynArray bits;
    // The last frame is read before the middle one into the same array, so each read has to seek
    // for itself and must not report the 5000 bytes left from before.
    ASSERT_EQ(s->ReadRawFrame(bits, 2), 5000u);
    EXPECT_EQ(BufferBytes(bits, 5000), ExpectedFrame(3, 3, 5000));
    ASSERT_EQ(s->ReadRawFrame(bits, 1), 100u);
    EXPECT_EQ(BufferBytes(bits, 100), ExpectedFrame(2, 1, 100));
    EXPECT_EQ(s->ReadRawFrame(bits, -1), 0u);
    EXPECT_EQ(s->ReadRawFrame(bits, 3), 0u);

    // A reader has no stream mode, whatever the file holds.
    EXPECT_EQ(s->GetModeCode(), 0);
    EXPECT_FALSE(s->HasAudio());
    EXPECT_FALSE(s->Is37_8kHz());
    EXPECT_FALSE(s->IsStereo());
}

TEST(StrStreamRead, A2336ByteFormFileThatStartsWithSoundSkipsItsSoundAndEmptySectors) {
    TempDir dir("str_read");
    Bytes file;
    // The six sectors are sound, video, sound, video, empty, video. The first frame therefore
    // starts at sector 1 and the second at sector 5, and the index ends at 6 * 2336.
    Append(file, SoundSector(0xA1));
    Append(file, RawVideoSector({0, 2, 1, 3000, 32, 16}));
    Append(file, SoundSector(0xA2));
    Append(file, RawVideoSector({1, 2, 1, 3000, 32, 16}));
    Append(file, EmptySector());
    Append(file, RawVideoSector({0, 1, 2, 10, 32, 16}));
    WriteBytes(dir / "raw.str", file);

    auto s = OpenReader(dir / "raw.str");
    ASSERT_FALSE(s->IsBad());
    EXPECT_TRUE(s->Is2336Form());
    EXPECT_EQ(s->GetFrameCount(), 2u);
    EXPECT_EQ(s->GetWidth(), 32u);
    EXPECT_EQ(std::vector<std::int64_t>(s->SeekIndex().begin(), s->SeekIndex().end()),
              (std::vector<std::int64_t>{2336, 6 * 2336}));
    EXPECT_EQ(s->FrameOffset(1), 5 * 2336);

    CDynArray bits;
    ASSERT_EQ(s->ReadRawFrame(bits, 0), 3000u);
    EXPECT_EQ(BufferBytes(bits, 3000), ExpectedFrame(1, 2, 3000));
    ASSERT_EQ(s->ReadRawFrame(bits, 1), 10u);

    // In file order, with the sound sectors met on the way.
    CDynArray sound;
    std::uint32_t records = 0;
    // ReadNextFrame keeps a place of its own: it starts with the first frame although ReadRawFrame
    // has just read the second.
    ASSERT_EQ(s->ReadNextFrame(bits, sound, records), 3000u);
    ASSERT_EQ(records, 2u);
    // A sound record opens with a little-endian 16-bit count of the frame's video sectors already
    // passed, here 0 and in the next record 1. The sector's 8 subheader bytes and its data follow.
    EXPECT_EQ(sound.Data()[0] | sound.Data()[1] << 8, 0); // before the first video sector
    EXPECT_EQ(sound.Data()[2 + 2], 0x64);                 // the subheader, then the data
    EXPECT_EQ(sound.Data()[2 + 8], 0xA1);
    const std::uint8_t* second = sound.Data() + kStrSoundRecordBytes;
    EXPECT_EQ(second[0] | second[1] << 8, 1);
    // The last byte of the sector's data, which is 2336 - 8 = 2328 bytes long, so a record copied
    // short would show here.
    EXPECT_EQ(second[2 + 8 + 2327], 0xA2);
    ASSERT_EQ(s->ReadNextFrame(bits, sound, records), 10u);
    // The empty sector lies before this frame, yet it must not be counted as sound.
    EXPECT_EQ(records, 0u);
    EXPECT_EQ(s->ReadNextFrame(bits, sound, records), 0u);
}

TEST(StrStreamRead, HundredAndTwentyFramesAreFoundThroughTheIndex) {
    TempDir dir("str_read");
    Bytes file;
    // Sizes stay below 2016 bytes while frames take 1 to 3 sectors, so the reader has to step over
    // padding sectors, and offsets cannot be worked out from the frame index alone.
    for (std::uint32_t f = 1; f <= 120; ++f)
        Append(file, StrFrame(f, static_cast<std::uint16_t>(1 + f % 3), 100 + f));
    WriteBytes(dir / "long.str", file);

    auto s = OpenReader(dir / "long.str");
    ASSERT_EQ(s->GetFrameCount(), 120u);
    ASSERT_EQ(s->SeekIndex().size(), 13u); // twelve frame starts, then the end
    EXPECT_EQ(s->SeekIndex().back(), static_cast<std::int64_t>(file.size()));
    std::int64_t at = 0;
    for (std::uint32_t f = 1; f <= 120; ++f) {
        // Entry k belongs to frame index 10 * k: frame 21 has index 20 and is checked against
        // entry 2.
        if ((f - 1) % 10 == 0) {
            EXPECT_EQ(s->SeekIndex()[(f - 1) / 10], at) << f;
        }
        ASSERT_EQ(s->FrameOffset(static_cast<std::int32_t>(f - 1)), at) << f;
        at += 2048 * (1 + f % 3);
    }
    CDynArray bits;
    // Index 114 lies between two entries, so the frame is reached by going on from entry 11, which
    // is index 110. It is frame 115 with 100 + 115 = 215 bytes.
    ASSERT_EQ(s->ReadRawFrame(bits, 114), 215u);
    EXPECT_EQ(BufferBytes(bits, 215), ExpectedFrame(115, 1 + 115 % 3, 215));
}

TEST(StrStreamRead, FramesCountFromTheStreamsFirstNumberAndMissingOnesAreNotFound) {
    TempDir dir("str_read");
    Bytes file;
    Append(file, StrFrame(5, 1, 50));
    Append(file, StrFrame(6, 1, 60));
    Append(file, StrFrame(8, 1, 80)); // 7 is missing
    WriteBytes(dir / "late.str", file);

    auto s = OpenReader(dir / "late.str");
    EXPECT_EQ(s->FirstFrameNumber(), 5u);
    EXPECT_EQ(s->GetFrameCount(), 3u); // 5..8 would be 4, but only 3 sectors hold frames
    CDynArray bits;
    EXPECT_EQ(s->ReadRawFrame(bits, 0), 50u);
    EXPECT_EQ(s->ReadRawFrame(bits, 1), 60u);
    EXPECT_FALSE(s->FrameOffset(2).has_value()); // frame 7: not frame 8 in its place
    EXPECT_EQ(s->ReadRawFrame(bits, 2), 0u);
    // Frame 8 is still found at index 8 - 5 = 3, past the frame count of 3. With gaps in the
    // numbering, GetFrameCount is no upper bound for valid indexes.
    EXPECT_EQ(s->FrameOffset(3), 4096);
}

TEST(StrStreamRead, FilesThatAreNoStreamsAreReported) {
    TempDir dir("str_read");
    WarningCapture warnings;
    WriteBytes(dir / "tiny.str", Bytes(4, 0x60));
    auto tiny = OpenReader(dir / "tiny.str");
    EXPECT_TRUE(tiny->IsBad());
    auto missing = OpenReader(dir / "missing.str");
    EXPECT_TRUE(missing->IsBad());
    ASSERT_EQ(warnings.Texts().size(), 2u);
    EXPECT_EQ(warnings.Texts()[0], "Not str format: " + dir / "tiny.str");
    EXPECT_EQ(warnings.Texts()[1], "Cannot open " + dir / "missing.str");

    // Shorter than one sector of either form: a header alone, or a sector cut short.
    for (const std::size_t size : {std::size_t{32}, std::size_t{2047}}) {
        Bytes cut = StrFrame(1, 1, 10);
        cut.resize(size);
        WriteBytes(dir / "cut.str", cut);
        // Emptied in each round, so that the comparison below sees the message of this file only.
        warnings.Clear();
        EXPECT_TRUE(OpenReader(dir / "cut.str")->IsBad());
        EXPECT_EQ(warnings.Texts(), std::vector<std::string>{"Not str format: " + dir / "cut.str"});
    }

    Bytes sound;
    Append(sound, SoundSector(1));
    Append(sound, SoundSector(2));
    WriteBytes(dir / "sound.str", sound);
    auto onlySound = OpenReader(dir / "sound.str");
    // Whole sectors without any video still make a valid stream. It just has no frames, and asking
    // for one has to fail quietly.
    EXPECT_FALSE(onlySound->IsBad());
    EXPECT_EQ(onlySound->GetFrameCount(), 0u);
    CDynArray bits;
    EXPECT_EQ(onlySound->ReadRawFrame(bits, 0), 0u);
    EXPECT_FALSE(onlySound->GetFrame(bits, 0));
}

// Headers that lie: each gives bounded results from the bytes that are really there.
struct HostileCase {
    const char* name;
    Bytes file;
    // What GetFrameCount must give, lost frames included.
    std::uint32_t frames;
    // What ReadRawFrame must give for index 0, with 0 meaning that the frame is lost.
    std::uint32_t frame0Bytes;
};

std::vector<HostileCase> HostileCases() {
    std::vector<HostileCase> cases;
    // With a sector count of 0 the frame size decides: 1500 bytes fit into the one payload of
    // 2016.
    cases.push_back({"no sectors in the frame", StrSector({0, 0, 1, 1500}), 1, 1500});
    // A frame whose sectors hold fewer bytes than its size is lost: it reads as none.
    cases.push_back({"more sectors than the file", StrSector({0, 65535, 1, 3000}), 1, 0});
    cases.push_back({"frame larger than its sectors", StrFrame(1, 2, 0xFFFFFFFF), 1, 0});
    {
        Bytes b = StrFrame(1, 3, 5000);
        // The frame needs 5000 - 2 * 2016 = 968 bytes from its third payload, but only 100 are
        // left.
        b.resize(2 * 2048 + 32 + 100); // the last payload torn off after 100 bytes
        cases.push_back({"torn payload", b, 1, 0});
    }
    {
        // Its data is all there, but the file ends before the frame's own last
        // sector: the file was cut, and the frame is lost with it.
        Bytes b = StrFrame(1, 3, 100);
        b.resize(2048);
        cases.push_back({"cut inside the frame's padding", b, 1, 0});
        Append(b, StrSector({1, 3, 1, 100}));
        cases.push_back({"cut before the frame's last padding sector", b, 1, 0});
    }
    {
        Bytes b = StrFrame(1, 1, 10);
        Append(b, Bytes(20, 0x55)); // a torn header at the end
        cases.push_back({"torn header", b, 1, 10});
    }
    {
        // Counting starts at the first number, 9, so the lower numbers 3 and 1 add no frames.
        Bytes b = StrFrame(9, 1, 90);
        Append(b, StrFrame(3, 1, 30));
        Append(b, StrFrame(1, 1, 10));
        cases.push_back({"numbers running backwards", b, 1, 90});
    }
    {
        Bytes b = StrFrame(1, 1, 10);
        // The numbers span almost 2^32 frames, but the count is held to the two sectors that are
        // there.
        Append(b, StrFrame(0xFFFFFFFF, 1, 20));
        cases.push_back({"huge frame number", b, 2, 10});
    }
    {
        Bytes b = StrSector({0, 3, 1, 6000});
        // Frame 1 has one payload of the three it needs, and the bytes of frame 2 must not be
        // taken to fill it up.
        Append(b, StrSector({0, 1, 2, 70})); // the next frame starts early
        cases.push_back({"frame cut short by the next one", b, 2, 0});
    }
    return cases;
}

TEST(StrStreamRead, HostileHeadersAreBounded) {
    TempDir dir("str_read");
    WarningCapture warnings;
    for (const HostileCase& c : HostileCases()) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir / "hostile.str", c.file);
        auto s = OpenReader(dir / "hostile.str");
        ASSERT_FALSE(s->IsBad());
        EXPECT_EQ(s->GetFrameCount(), c.frames);
        CDynArray bits;
        EXPECT_EQ(s->ReadRawFrame(bits, 0), c.frame0Bytes);
        // A header can claim up to 0xFFFFFFFF bytes, so the buffer must grow by what the file
        // holds and not by the claimed size.
        EXPECT_LE(bits.Capacity(), c.file.size() + kStrSectorBytes); // never more than the file
        for (std::uint32_t i = 0; i < s->GetFrameCount(); ++i) {
            CDynArray rgb;
            s->GetFrame(rgb, static_cast<std::int32_t>(i)); // garbage: must only not crash
            s->GetFrameDib(rgb, static_cast<std::int32_t>(i));
        }
    }
}

} // namespace
