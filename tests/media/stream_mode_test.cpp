/*
 * Checks CStreamMode, which turns frame rate, channels, speed, sound and leap settings into a
 * 16-bit code and a repeating pattern of video sectors per frame. Settings go in through Mode() or
 * come from a code, and the tests read the code, audio interval and pattern back out.
 * SectorsForNextFrame tells the size of the current frame, and Advance moves on to the next.
 * Refused settings end as kNoMode with warnings, which WarningCapture collects. The last test
 * covers the sizes of sectors in bytes.
 */
#include "media/stream_mode.h"

#include <gtest/gtest.h>
#include <vector>

#include "warning_capture.h"

namespace {

using Pattern = std::vector<std::uint16_t>;

// A mode as the tables give it.
StreamSettings Mode(double fps, std::uint16_t channels, bool audio, bool doubleSpeed, bool rate37_8,
                    bool stereo, bool leap = false) {
    StreamSettings mode;
    mode.fps = fps;
    mode.channels = channels;
    mode.audio = audio;
    mode.doubleSpeed = doubleSpeed;
    mode.is37_8kHz = rate37_8;
    mode.stereo = stereo;
    mode.leap = leap;
    return mode;
}

Pattern PatternOf(const CStreamMode& mode) {
    return {mode.Pattern().begin(), mode.Pattern().end()};
}

// One mode with its expected results. The flags are integers that become bool in the call of
// Mode(), and pattern is one full cycle, which the mode repeats.
struct ModeCase {
    const char* name;
    double fps;
    std::uint16_t channels;
    std::uint32_t audio, doubleSpeed, rate37_8, stereo;
    std::uint16_t code;
    int interval;
    Pattern pattern;
};

class StreamModePatterns : public ::testing::TestWithParam<ModeCase> {};

TEST_P(StreamModePatterns, CodeIntervalAndPattern) {
    const ModeCase& c = GetParam();
    WarningCapture warnings;
    CStreamMode mode;
    EXPECT_TRUE(mode.Set(Mode(c.fps, c.channels, c.audio, c.doubleSpeed, c.rate37_8, c.stereo)));
    EXPECT_TRUE(warnings.Texts().empty());
    EXPECT_EQ(mode.GetCode(), c.code);
    EXPECT_EQ(mode.AudioInterval(), c.interval);
    EXPECT_EQ(PatternOf(mode), c.pattern);

    // The code alone rebuilds the same mode.
    CStreamMode fromCode(c.code);
    EXPECT_EQ(fromCode.GetCode(), c.code);
    EXPECT_EQ(PatternOf(fromCode), c.pattern);
    EXPECT_EQ(fromCode.GetFps(), c.fps);
    EXPECT_EQ(fromCode.GetChannels(), c.channels);
    EXPECT_EQ(fromCode.HasAudio(), c.audio != 0);
    EXPECT_EQ(fromCode.IsDoubleSpeed(), c.doubleSpeed != 0);
    EXPECT_EQ(fromCode.Is37_8kHz(), c.rate37_8 != 0);
    EXPECT_EQ(fromCode.IsStereo(), c.stereo != 0);
}

// A disc gives 75 sectors a second at x1 and 150 at x2. Divided by the frame rate and the channels
// this is the size of a frame, and with audio one sector in each interval goes to sound. For 15
// fps, x2, 37.8 kHz stereo it is 150 / 15 x 7 / 8 = 8.75, so four frames take 9 + 9 + 9 + 8 = 35
// sectors.
INSTANTIATE_TEST_SUITE_P(
    Examples, StreamModePatterns,
    ::testing::Values(
        ModeCase{"Fps15X2NoAudio", 15, 1, 0, 1, 0, 0, 0x0604, 32, {10}},
        ModeCase{"Fps15X2Stereo37", 15, 1, 1, 1, 1, 1, 0x060F, 8, {9, 9, 9, 8}},
        ModeCase{
            "Fps12_5X2Mono18", 12.5, 1, 1, 1, 0, 0, 0x040C, 32, {12, 12, 11, 12, 12, 11, 12, 11}},
        ModeCase{"Fps20X2NoAudio", 20, 1, 0, 1, 0, 0, 0x0A04, 32, {7, 8}},
        ModeCase{"Fps12X1NoAudio", 12, 1, 0, 0, 0, 0, 0x0200, 16, {6, 6, 7, 6}},
        ModeCase{"Fps20X2Stereo37Smoothed",
                 20,
                 1,
                 1,
                 1,
                 1,
                 1,
                 0x0A0F,
                 8,
                 {7, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7}},
        ModeCase{"Fps30X1Stereo37", 30, 1, 1, 0, 1, 1, 0x0E0B, 4, {2, 2, 2, 2, 2, 2, 1, 2}},
        ModeCase{"Fps16_7X2TwoChannels", 16.7, 2, 0, 1, 0, 0, 0x0814, 16, {4, 5}},
        // spf 2.5 over I = 8: the walk gives 2 3 2 2 2 3 1 3 2 2 2 3 1 3 2 2, and
        // smoothing evens out the 1 3 pairs inside each group of two frames.
        ModeCase{"Fps15X2FourChannelsMono18",
                 15,
                 4,
                 1,
                 1,
                 0,
                 0,
                 0x063C,
                 8,
                 {2, 3, 2, 2, 2, 3, 2, 2, 2, 2, 2, 3, 2, 2, 2, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// The interval is 32 for x2, 18.9 kHz mono and halves for x1, for 37.8 kHz and for stereo. It is
// then divided by the channels in whole numbers, so 32 over three channels gives 10. Audio is off
// in these modes, as the interval is worked out either way.
TEST(StreamMode, AudioIntervalsFollowSpeedRateStereoAndChannels) {
    struct {
        std::uint32_t doubleSpeed, rate37_8, stereo;
        std::uint16_t channels;
        int interval;
    } cases[] = {{1, 1, 1, 1, 8},  {1, 1, 0, 1, 16}, {1, 0, 1, 1, 16},
                 {1, 0, 0, 1, 32}, {0, 1, 1, 1, 4},  {0, 1, 0, 1, 8},
                 {0, 0, 0, 1, 16}, {1, 0, 0, 3, 10}, {1, 1, 1, 2, 4}};
    WarningCapture warnings;
    for (const auto& c : cases) {
        CStreamMode mode(Mode(10, c.channels, false, c.doubleSpeed, c.rate37_8, c.stereo));
        ASSERT_NE(mode.GetCode(), CStreamMode::kNoMode);
        EXPECT_EQ(mode.AudioInterval(), c.interval)
            << c.doubleSpeed << c.rate37_8 << c.stereo << " ch " << c.channels;
    }
}

TEST(StreamMode, EveryAudioSectorRefusesWithTheBracketOfTheMode) {
    WarningCapture warnings;
    CStreamMode mode;
    // x1, 37.8 kHz stereo has an interval of 4, and four channels bring it down to 1: each sector
    // would be sound, with none left for the picture.
    EXPECT_FALSE(mode.Set(Mode(15, 4, true, false, true, true)));
    EXPECT_EQ(mode.GetCode(), CStreamMode::kNoMode);
    EXPECT_TRUE(mode.Pattern().empty());
    ASSERT_EQ(warnings.Texts().size(), 1u);
    EXPECT_EQ(warnings.Texts()[0],
              "Cannot select this mode.\n[15.0fps, No Leap, 4ch,    Audio, x1, 37.8KHz, Stereo]");
}

TEST(StreamMode, UnknownFrameRateWarnsThenRefuses) {
    WarningCapture warnings;
    // 13 is not in the rate table. The rate warning comes first and the refusal second, and the
    // refused mode answers with zero or false although leap and x2 were asked for.
    CStreamMode mode(Mode(13, 1, false, true, false, false, true));
    ASSERT_EQ(warnings.Texts().size(), 2u);
    EXPECT_EQ(warnings.Texts()[0], "13.000000: Invalid frame rate");
    EXPECT_EQ(warnings.Texts()[1],
              "Cannot select this mode.\n[13.0fps, Leap, 1ch, No Audio, x2, 18.9KHz,   Mono]");
    EXPECT_EQ(mode.GetCode(), CStreamMode::kNoMode);
    EXPECT_EQ(mode.GetFps(), 0.0);
    EXPECT_FALSE(mode.IsLeap());
    EXPECT_FALSE(mode.IsLeap2());
    EXPECT_EQ(mode.GetChannels(), 0);
    EXPECT_FALSE(mode.HasAudio());
    EXPECT_FALSE(mode.IsDoubleSpeed());
    EXPECT_FALSE(mode.Is37_8kHz());
    EXPECT_FALSE(mode.IsStereo());
    EXPECT_EQ(mode.SectorsForNextFrame(), 0);
}

TEST(StreamMode, OutOfRangeFieldsAreRefusedWithoutDividing) {
    WarningCapture warnings;
    // Channel counts outside 1..8.
    for (std::uint16_t channels : {0, 9, 0xFFFF}) {
        // The code keeps the channel count less one in three bits, so 9 would spill into the leap
        // bit, and 0 would be a divisor in the interval.
        warnings.Clear();
        CStreamMode mode(Mode(15, channels, true, true, true, true));
        EXPECT_EQ(mode.GetCode(), CStreamMode::kNoMode) << channels;
        ASSERT_EQ(warnings.Texts().size(), 1u);
        EXPECT_EQ(warnings.Texts()[0].rfind("Cannot select this mode.\n", 0), 0u);
    }
    // An audio interval of zero: x1, 37.8 kHz stereo over eight channels.
    warnings.Clear();
    // The interval is 4 / 8, which is 0 in whole numbers. The rate of 10 is known, so the refusal
    // is the one warning.
    CStreamMode noInterval(Mode(10, 8, true, false, true, true));
    EXPECT_EQ(noInterval.GetCode(), CStreamMode::kNoMode);
    EXPECT_EQ(warnings.Texts().size(), 1u);
    // A frame-rate row past the table (rows 8 to 127) reads no table entry.
    for (std::uint16_t code : {0x1004, 0x1204, 0xFE04}) {
        // The row is the code shifted right by 9: 0x1004 gives 8, 0x1204 gives 9 and 0xFE04 gives
        // 127. The rate then counts as 0 and draws the same two warnings as an unknown one.
        warnings.Clear();
        CStreamMode mode(code);
        EXPECT_EQ(mode.GetCode(), CStreamMode::kNoMode);
        ASSERT_EQ(warnings.Texts().size(), 2u);
        EXPECT_EQ(warnings.Texts()[0], "0.000000: Invalid frame rate");
    }
}

TEST(StreamMode, NoModeCodeAndDefaultCode) {
    WarningCapture warnings;
    CStreamMode none(CStreamMode::kNoMode);
    EXPECT_EQ(none.GetCode(), CStreamMode::kNoMode);
    EXPECT_TRUE(warnings.Texts().empty());
    EXPECT_EQ(none.GetFps(), 0.0);
    EXPECT_EQ(none.GetChannels(), 0);

    // Code 0 means row 0, which is 10 fps, and a channel field of 0, which is one channel.
    CStreamMode zero;
    EXPECT_EQ(zero.GetCode(), 0);
    EXPECT_EQ(zero.GetFps(), 10.0);
    EXPECT_EQ(zero.GetChannels(), 1);
}

TEST(StreamMode, LeapSectorWhenTheCountCrosses999) {
    WarningCapture warnings;
    CStreamMode mode(Mode(15, 1, false, true, false, false, true));
    ASSERT_EQ(mode.GetCode(), 0x0684);
    for (int frame = 0; frame < 99; ++frame) {
        ASSERT_EQ(mode.SectorsForNextFrame(), 10) << frame;
        mode.Advance();
    }
    EXPECT_EQ(mode.SectorPosition(), 990u);
    EXPECT_EQ(mode.SectorsForNextFrame(), 11);
    mode.Advance();
    EXPECT_EQ(mode.SectorPosition(), 1000u); // the leap sector is not counted
    EXPECT_EQ(mode.SectorsForNextFrame(), 10);
}

TEST(StreamMode, LeapWithAudioScalesThePositionByTheInterval) {
    WarningCapture warnings;
    // I = 8: the video position s stands for s x 8 / 7 stream sectors.
    CStreamMode mode(Mode(15, 1, true, true, true, true, true));
    ASSERT_EQ(PatternOf(mode), (Pattern{9, 9, 9, 8}));
    std::vector<int> leapFrames;
    for (int frame = 0; frame < 200; ++frame) {
        const std::uint16_t p = mode.Pattern()[frame % 4];
        const std::uint32_t before = mode.SectorPosition();
        if (mode.SectorsForNextFrame() == p + 1)
            leapFrames.push_back(frame);
        else
            EXPECT_EQ(mode.SectorsForNextFrame(), p) << frame;
        mode.Advance();
        EXPECT_EQ(mode.SectorPosition(), before + p);
    }
    // Frame 99 covers video sectors 867..874, stream sectors 990..999; frame 199 covers
    // video sectors 1742..1749, stream sectors 1990..1999.
    EXPECT_EQ(leapFrames, (std::vector<int>{99, 199}));
}

// A frame's sectors can be known frames before its turn, leap sectors included.
TEST(StreamMode, SectorsOfALaterFrameAreThoseItGetsAtItsTurn) {
    WarningCapture warnings;
    for (const StreamSettings& settings :
         {Mode(15, 1, true, true, true, true, true), Mode(15, 1, false, true, false, false, true),
          Mode(20, 1, true, true, true, true, true)}) {
        CStreamMode mode(settings);
        ASSERT_NE(mode.GetCode(), CStreamMode::kNoMode);
        for (int frame = 0; frame < 120; frame += 7) {
            // later walks ahead while mode stands still, so both count from the same frame. The
            // first Next is for the frame after the current one, hence the Advance before the
            // comparison. Twenty steps go past the longest pattern here, 16 entries, and from
            // frames 84, 91 and 98 they reach the leap sector of the 15 fps modes in frame 99.
            CStreamMode later = mode;
            CStreamMode::FramesAfter after(mode);
            for (std::uint32_t k = 1; k <= 20; ++k) {
                later.Advance();
                EXPECT_EQ(after.Next(), later.SectorsForNextFrame()) << frame + k;
            }
            for (int i = 0; i < 7; ++i)
                mode.Advance();
        }
    }
    const CStreamMode none;
    CStreamMode::FramesAfter after(none);
    EXPECT_EQ(after.Next(), 0); // no pattern
}

TEST(StreamMode, SetAgainRestartsFrameAndPosition) {
    WarningCapture warnings;
    // 150 / 20 is 7.5 sectors a frame, so the pattern is 7, 8. Setting the same mode again still
    // starts over at frame 0, while Reset drops the pattern and keeps the code.
    CStreamMode mode(Mode(20, 1, false, true, false, false));
    mode.Advance();
    EXPECT_EQ(mode.SectorsForNextFrame(), 8);
    mode.Advance();
    EXPECT_EQ(mode.SectorPosition(), 15u);
    EXPECT_TRUE(mode.Set(Mode(20, 1, false, true, false, false)));
    EXPECT_EQ(mode.FrameIndex(), 0u);
    EXPECT_EQ(mode.SectorPosition(), 0u);
    EXPECT_EQ(mode.SectorsForNextFrame(), 7);
    mode.Reset();
    EXPECT_TRUE(mode.Pattern().empty());
    EXPECT_EQ(mode.GetCode(), 0x0A04);
}

TEST(StreamMode, DecodeSplitsTheCode) {
    // 0x0EFB shifted right by 9 is row 7, 30 fps. Bit 8 is leap2, bit 7 is leap, and bits 6 to 4
    // hold 7, the channels less one. The last digit is 1011 in binary: audio on, x2 off, 37.8 kHz
    // on, stereo on.
    const StreamSettings s = CStreamMode::Decode(0x0EFB);
    EXPECT_EQ(s.fps, 30.0);
    EXPECT_FALSE(s.leap2);
    EXPECT_TRUE(s.leap);
    EXPECT_EQ(s.channels, 8);
    EXPECT_TRUE(s.audio);
    EXPECT_FALSE(s.doubleSpeed);
    EXPECT_TRUE(s.is37_8kHz);
    EXPECT_TRUE(s.stereo);
}

TEST(SectorUnit, FrameSizeBytesAndSectorsOfBytes) {
    // A sector carries 2016 bytes, so five make 10080. The unit text must match exactly, capitals
    // included, or the number is taken as bytes. 3,000,000 x 2016 does not fit in 32 bits and
    // stops at the largest value.
    EXPECT_EQ(FrameSizeBytes(5, "(sectors)"), 10080u);
    EXPECT_EQ(FrameSizeBytes(5, "(bytes)"), 5u);
    EXPECT_EQ(FrameSizeBytes(5, "(Sectors)"), 5u);
    EXPECT_EQ(FrameSizeBytes(3'000'000, "(sectors)"), UINT32_MAX);
    EXPECT_EQ(SectorsOfBytes(1), 1u);
    EXPECT_EQ(SectorsOfBytes(2016), 1u);
    EXPECT_EQ(SectorsOfBytes(2017), 2u);
    // This is what (bytes - 1) / 2016 + 1 gives when 0 - 1 wraps to 4294967295.
    EXPECT_EQ(SectorsOfBytes(0), 2130441u);
}

} // namespace
