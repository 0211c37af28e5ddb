/*
 * Checks the movie base classes and the conversions between top-down RGB24 frames and Windows
 * DIBs. The first tests drive a bare CMovVideo through a subclass that opens up protected members,
 * and look at its defaults, its bitmap header, its size arithmetic and its failure state. The
 * later ones send byte patterns through CDynArray buffers: Fill loads a source, a conversion
 * writes the destination, and Contents copies out a prefix to compare.
 */
#include "media/mov_base.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "warning_capture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The caller must know that the array holds at least n bytes, since the length is not checked
// against the capacity.
Bytes Contents(const CDynArray& a, std::size_t n) {
    return Bytes(a.Data(), a.Data() + n);
}

// A failed ASSERT_TRUE leaves just this helper, so the copy is skipped but the calling test
// carries on.
void Fill(CDynArray& a, const Bytes& bytes) {
    ASSERT_TRUE(a.Grow(static_cast<std::uint32_t>(bytes.size())));
    std::copy(bytes.begin(), bytes.end(), a.Data());
}

struct Video : CMovVideo {
    using CMovVideo::AcceptTo;
    using CMovVideo::FrameSize16;
    // Produces the state without a header, in which the size getters must give 0 and SetWidth must
    // build a new header with the same 40-byte, 24-bit defaults.
    void DropHeader() { m_bitmapInfo.reset(); }
};

TEST(MovVideo, DefaultsAndTheOwnedHeader) {
    Video v;
    EXPECT_FALSE(v.IsBad());
    EXPECT_FALSE(v.HasAudio());
    EXPECT_FALSE(v.Is37_8kHz());
    EXPECT_FALSE(v.IsStereo());
    EXPECT_EQ(v.GetChannels(), 0);
    EXPECT_EQ(v.GetSampleRate(), 0u);
    EXPECT_EQ(v.GetAudioBytes(), 0u);
    EXPECT_EQ(v.GetFrameCount(), 0u);
    EXPECT_TRUE(v.FileName().empty());
    CDynArray buf;
    std::uint32_t n = 7;
    EXPECT_FALSE(v.ReadAudio(buf, n));
    EXPECT_FALSE(v.GetFrame(buf, 0));
    EXPECT_FALSE(v.GetFrameDib(buf, 0));
    EXPECT_EQ(v.ReadRawFrame(buf, 0), 0u);
    EXPECT_FALSE(v.WriteFrame(buf, 0, 0));

    const BITMAPINFOHEADER* h = v.GetBitmapInfo();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->biSize, 40u);
    EXPECT_EQ(h->biPlanes, 1);
    EXPECT_EQ(h->biBitCount, 24);
    EXPECT_EQ(h->biWidth, 0);
    EXPECT_EQ(h->biSizeImage, 0u);

    v.DropHeader();
    EXPECT_EQ(v.GetWidth(), 0u);
    EXPECT_EQ(v.GetHeight(), 0u);
    EXPECT_EQ(v.GetImageSize(), 0u);
    EXPECT_TRUE(v.SetWidth(7));
    ASSERT_NE(v.GetBitmapInfo(), nullptr);
    EXPECT_EQ(v.GetBitmapInfo()->biSize, 40u);
    EXPECT_EQ(v.GetBitmapInfo()->biBitCount, 24);
    EXPECT_EQ(v.GetWidth(), 7u);
    EXPECT_EQ(v.GetHeight(), 0u);
}

TEST(MovVideo, FrameBytesIsTheDibSize) {
    // A row takes three bytes a pixel, rounded up to a multiple of four. So 5 pixels take 15
    // bytes, padded to 16, and two rows make 32; 321 pixels take 963, padded to 964, and 240 rows
    // make 231360. Products past 32 bits stay at UINT32_MAX instead of wrapping.
    struct {
        std::uint32_t w, h, bytes;
    } cases[] = {{5, 2, 32},
                 {4, 1, 12},
                 {0, 9, 0},
                 {321, 240, 231360},
                 {65535, 65535, UINT32_MAX},
                 {UINT32_MAX, 1, UINT32_MAX}};
    for (const auto& c : cases) {
        Video v;
        v.SetWidth(c.w);
        v.SetHeight(c.h);
        EXPECT_EQ(v.GetFrameBytes(), c.bytes) << c.w << "x" << c.h;
    }
    EXPECT_EQ(DibStride(5), 16u);
    EXPECT_EQ(DibStride(UINT32_MAX), UINT32_MAX);

    Video v;
    std::uint16_t w = 0, h = 0;
    v.SetWidth(65535);
    v.SetHeight(3);
    EXPECT_TRUE(v.FrameSize16(w, h));
    EXPECT_EQ(w, 65535);
    // The first width that 16 bits cannot hold: cut down it would become 0, so the call has to
    // report failure.
    v.SetWidth(65536);
    EXPECT_FALSE(v.FrameSize16(w, h));
}

TEST(MovBase, UnknownToValueFailsTheObject) {
    WarningCapture warnings;
    Video v;
    for (std::uint32_t to : {0u, 1u, 2u})
        EXPECT_TRUE(v.AcceptTo(to));
    EXPECT_FALSE(v.IsBad());
    EXPECT_TRUE(warnings.Texts().empty());
    EXPECT_FALSE(v.AcceptTo(3));
    EXPECT_TRUE(v.IsBad());
    EXPECT_EQ(warnings.Texts(), std::vector<std::string>{"No such a CMovBase::To value\n"});
}

TEST(PixelLayouts, SwapRedBlueCopiesAndSwaps) {
    // Counts below, at and past the four-pixel steps and their end, copied and in place;
    // nothing past the pixels is touched.
    for (const std::uint32_t count : {0u, 1u, 3u, 5u, 6u, 7u, 9u, 10u, 33u, 100u}) {
        SCOPED_TRACE(count);
        // The eight spare bytes behind the pixels reveal a write past the end.
        Bytes src(3 * count + 8);
        for (std::size_t i = 0; i < src.size(); ++i)
            src[i] = static_cast<std::uint8_t>(i * 7 + 1);
        Bytes expected = src;
        for (std::size_t p = 0; p < count; ++p)
            std::swap(expected[3 * p], expected[3 * p + 2]);
        Bytes inPlace = src;
        SwapRedBlue(inPlace.data(), inPlace.data(), count);
        EXPECT_EQ(inPlace, expected);
        // The in-place comparison has to come before this: there the tail keeps the source's
        // bytes, while a separate destination must keep its own fill.
        std::fill(expected.begin() + 3 * count, expected.end(), 0xEE);
        Bytes dst(src.size(), 0xEE);
        SwapRedBlue(dst.data(), src.data(), count);
        EXPECT_EQ(dst, expected);
    }
}

TEST(PixelLayouts, DibIsBottomUpBgrPaddedToFour) {
    CDynArray rgb, dib;
    Fill(rgb, {10, 20, 30});
    Rgb24ToDib(rgb, 1, 1, dib);
    EXPECT_GE(dib.Capacity(), 4u);
    EXPECT_EQ(Contents(dib, 3), (Bytes{30, 20, 10}));

    // Rows A (top) and B, 2 pixels each: the DIB holds B then A, each padded to 8.
    Fill(rgb, {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16});
    // The fill makes the two padding bytes of each 8-byte row visible: the conversion must leave
    // them as they were.
    Fill(dib, Bytes(16, 0xEE));
    Rgb24ToDib(rgb, 2, 2, dib);
    EXPECT_EQ(Contents(dib, 16),
              (Bytes{13, 12, 11, 16, 15, 14, 0xEE, 0xEE, 3, 2, 1, 6, 5, 4, 0xEE, 0xEE}));
}

TEST(PixelLayouts, ConversionsAreInversesForAnySize) {
    // The padding is w mod 4 bytes, so these widths meet each amount from 0 to 3; width 3, for
    // one, has 9 bytes padded to 12.
    for (std::uint16_t w = 1; w <= 9; ++w) {
        for (std::uint16_t h = 1; h <= 4; ++h) {
            Bytes frame(3u * w * h);
            for (std::size_t i = 0; i < frame.size(); ++i)
                frame[i] = static_cast<std::uint8_t>(i * 31 + w);
            CDynArray rgb, dib, back;
            Fill(rgb, frame);
            Rgb24ToDib(rgb, w, h, dib);
            ASSERT_GE(dib.Capacity(), DibStride(w) * h);
            DibToRgb24(dib, w, h, back);
            EXPECT_EQ(Contents(back, frame.size()), frame) << w << "x" << h;
        }
    }
}

TEST(PixelLayouts, ShortSourceBuffersAreNotOverrun) {
    // 20 x 3 wants 180 bytes of RGB; a 64-byte buffer holds the top row only.
    CDynArray rgb(64), dib;
    std::fill(rgb.Data(), rgb.Data() + 64, 0x77);
    Rgb24ToDib(rgb, 20, 3, dib);
    // 20 pixels fill 60 bytes exactly, so the DIB's last row, which is the top of the picture,
    // starts at byte 120.
    const std::uint32_t stride = DibStride(20);
    EXPECT_EQ(dib.Data()[0], 0);             // bottom row: not in the source
    EXPECT_EQ(dib.Data()[2 * stride], 0x77); // top row: converted
    // An empty source still gives a full frame of zeros, 4 x 4 x 3 = 48 bytes.
    CDynArray empty, out;
    DibToRgb24(empty, 4, 4, out);
    EXPECT_EQ(Contents(out, 48), Bytes(48, 0));
    // Sizes beyond 32 bits grow nothing.
    CDynArray huge;
    Rgb24ToDib(rgb, 65535, 65535, huge);
    EXPECT_EQ(huge.Data(), nullptr);
}

} // namespace
