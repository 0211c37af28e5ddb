// The frames a job reads ahead are given as read only once a read has filled them
// whole: a read that fails part way, into a buffer that held an earlier frame or was
// never zeroed, is never shown as a frame, whichever thread reads it.
#include "engine/frame_read_ahead.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "media/mov_base.h"
#include "media/warning_capture.h"
#include "platform/warning.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kWidth = 16, kHeight = 4, kFrames = 12;

// DIBs read on any thread; frame failAt is read half, then the read fails.
class HalfReadClip : public CMovVideo {
public:
    explicit HalfReadClip(std::int32_t failAt)
        : CMovVideo("ring.avi", kWidth, kHeight), m_failAt(failAt) {
        SetFrameCount(kFrames);
    }
    static Bytes Expected(std::int32_t index) {
        Bytes f(DibFrameBytes(kWidth, kHeight));
        for (std::size_t j = 0; j < f.size(); ++j)
            f[j] = static_cast<std::uint8_t>(index * 37 + j * 7 + 1);
        return f;
    }
    FrameLayout StoredLayout() override { return FrameLayout::kDib24; }
    bool ReadsStoredBytes(FrameLayout layout) override { return layout == FrameLayout::kDib24; }
    bool ReadsFramesOnAnyThread(FrameLayout layout) override { return ReadsStoredBytes(layout); }
    bool ReadStoredFrame(FrameLayout layout, std::uint8_t* into, std::int32_t index) override {
        if (!ReadsStoredBytes(layout))
            return false;
        ++reads.at(static_cast<std::size_t>(index));
        const Bytes f = Expected(index);
        const bool whole = index != m_failAt;
        std::copy_n(f.begin(), whole ? f.size() : f.size() / 2, into);
        if (!whole)
            ReportWarningText("ring.avi: frame %d is cut short", index);
        return whole;
    }
    bool GetFrameDib(CDynArray& frame, std::int32_t index) override {
        return frame.Grow(GetFrameBytes()) &&
               ReadStoredFrame(FrameLayout::kDib24, frame.Data(), index);
    }

    std::vector<int> reads = std::vector<int>(kFrames); // of each frame

private:
    std::int32_t m_failAt;
};

Bytes Held(const CDynArray& frame) {
    return Bytes(frame.Data(), frame.Data() + DibFrameBytes(kWidth, kHeight));
}

TEST(FrameReadAhead, AFrameReadPartWayIsNeverGivenAsRead) {
    constexpr std::int32_t kFailAt = 9; // in a ring buffer that held an earlier frame
    for (ReadAheadOn on :
         {ReadAheadOn::kReaderThread, ReadAheadOn::kJobThread, ReadAheadOn::kEncodingThreads}) {
        const int why = static_cast<int>(on);
        WarningCapture warnings;
        HalfReadClip clip(kFailAt);
        FrameReadAhead frames(clip, kFrames, 3, FrameLayout::kDib24, on);
        std::uint32_t i = 0;
        for (; i < kFrames && frames.Turn(i); ++i) {
            EXPECT_EQ(Held(frames.Frame(i)), HalfReadClip::Expected(static_cast<std::int32_t>(i)))
                << why << " frame " << i;
            // The frames after it, read in as an encoding thread would.
            std::uint32_t number = i + 1;
            for (const CDynArray* next : frames.Next(i)) {
                const auto* late = dynamic_cast<const LateFrame*>(next);
                if (late && on == ReadAheadOn::kEncodingThreads) {
                    const bool read = late->ReadIn();
                    EXPECT_EQ(read, number != kFailAt) << why << " frame " << number;
                    if (!read)
                        break;
                } else {
                    EXPECT_NE(number, static_cast<std::uint32_t>(kFailAt)) << why;
                }
                EXPECT_EQ(Held(*next), HalfReadClip::Expected(static_cast<std::int32_t>(number)))
                    << why << " frame " << number;
                ++number;
            }
            // Once its read has failed, the frame is left out, with those after it.
            for (std::size_t k = 0; k < frames.Next(i).size(); ++k)
                EXPECT_LT(i + 1 + k, static_cast<std::uint32_t>(kFailAt)) << why;
        }
        EXPECT_EQ(i, static_cast<std::uint32_t>(kFailAt)) << why;
        EXPECT_EQ(warnings.Texts(), std::vector<std::string>{"ring.avi: frame 9 is cut short"})
            << why;
    }
}

// A frame an encoding thread reads into a buffer of its own is not read again at its
// turn, and what its read said is shown there once; it is read into the ring only when
// its pixels are asked for there, and a frame whose read failed is left out as before.
TEST(FrameReadAhead, AFrameReadForItsEncoderIsReadAgainOnlyWhenItsPixelsAreAskedFor) {
    constexpr std::int32_t kFailAt = 9;
    WarningCapture warnings;
    HalfReadClip clip(kFailAt);
    FrameReadAhead frames(clip, kFrames, 3, FrameLayout::kDib24, ReadAheadOn::kEncodingThreads);
    Bytes own(DibFrameBytes(kWidth, kHeight));
    std::uint32_t readFor = 0; // frames read for their encoder so far
    std::uint32_t i = 0;
    for (; i < kFrames && frames.Turn(i); ++i) {
        std::uint32_t number = i + 1;
        for (const CDynArray* next : frames.Next(i)) {
            if (number > readFor) {
                const auto where =
                    dynamic_cast<const LateFrame&>(*next).ReadFor(own.data(), own.size());
                readFor = number;
                if (number == static_cast<std::uint32_t>(kFailAt)) {
                    EXPECT_EQ(where, LateFrame::Where::kNowhere);
                    break;
                }
                EXPECT_EQ(where, LateFrame::Where::kInto) << number;
                EXPECT_EQ(own, HalfReadClip::Expected(static_cast<std::int32_t>(number)));
            }
            ++number;
        }
        if (i % 2 == 0) {
            EXPECT_TRUE(dynamic_cast<const LateFrame&>(frames.Frame(i)).ReadIn()) << i;
            EXPECT_EQ(Held(frames.Frame(i)), HalfReadClip::Expected(static_cast<std::int32_t>(i)));
        }
    }
    EXPECT_EQ(i, static_cast<std::uint32_t>(kFailAt));
    EXPECT_EQ(warnings.Texts(), std::vector<std::string>{"ring.avi: frame 9 is cut short"});
    for (std::uint32_t n = 0; n <= static_cast<std::uint32_t>(kFailAt); ++n)
        EXPECT_EQ(clip.reads[n], n % 2 == 0 && n > 0 && n < 9 ? 2 : 1) << n;
}

} // namespace
