#include "codec/kova_bitstream.h"
#include "codec/kova_fdct.h"
#include "codec/kova_rgb_to_blocks.h"

#include <array>
#include <gtest/gtest.h>
#include <vector>

#include "dib_frames.h"
#include "kova_test_support.h"

namespace {

struct Ycc {
    int y, cb, cr;
};

// Converts a flat 16 x 16 frame and reads one luma and the two chroma values back.
Ycc ConvertFlat(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const auto frame = kova_test::FlatFrame(16, 16, r, g, b);
    std::int32_t mb[kKovaMacroblockValues];
    EXPECT_EQ(KovaRgbToMacroblock({frame.data()}, 16, 16, 0, 0, mb), 1);
    for (int i = 0; i < 64; ++i) { // a flat frame gives flat blocks
        EXPECT_EQ(mb[i], mb[0]);
        EXPECT_EQ(mb[64 + i], mb[64]);
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(mb[128 + 64 * y + i], mb[128]);
    }
    return {mb[128], mb[64], mb[0]};
}

TEST(KovaFrontEnd, ColourConversion) {
    struct Case {
        std::uint8_t r, g, b;
        Ycc expected;
    } cases[] = {
        {128, 128, 128, {0, 0, 0}},   {255, 255, 255, {127, 0, 0}}, {0, 0, 0, {-128, 0, 0}},
        {255, 0, 0, {-52, -43, 127}}, {0, 255, 0, {21, -85, -107}}, {0, 0, 255, {-99, 127, -21}},
    };
    for (const auto& c : cases) {
        const Ycc got = ConvertFlat(c.r, c.g, c.b);
        EXPECT_EQ(got.y, c.expected.y) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(got.cb, c.expected.cb) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(got.cr, c.expected.cr) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST(KovaFrontEnd, ChromaAveragesRoundTowardZero) {
    // Columns alternate so each chroma sample averages two values of each colour.
    std::vector<std::uint8_t> frame(16 * 16 * 3);
    for (int i = 0; i < 256; ++i) {
        const bool odd = i % 2;
        frame[3 * i] = odd ? 255 : 0; // red and black: Cb -43 and 0, Cr 127 and 0
    }
    std::int32_t mb[kKovaMacroblockValues];
    KovaRgbToMacroblock({frame.data()}, 16, 16, 0, 0, mb);
    EXPECT_EQ(mb[0], 254 / 4);  // Cr: (0 + 127 + 0 + 127) / 4
    EXPECT_EQ(mb[64], -86 / 4); // Cb: -21.5 toward zero
    EXPECT_EQ(mb[64], -21);
}

TEST(KovaFrontEnd, ForwardDct) {
    auto flat = [](std::int32_t v) {
        std::array<std::int32_t, 64> b;
        b.fill(v);
        return b;
    };
    struct Case {
        std::int32_t value;
        std::int32_t dc;
    } flats[] = {{100, 819277}, {-128, -1048442}, {127, 1040478}};
    for (const auto& c : flats) {
        auto b = flat(c.value);
        KovaForwardDct(b.data(), b.data()); // in place, as the encoder runs it
        EXPECT_EQ(b[0], c.dc);
        for (int i = 1; i < 64; ++i)
            EXPECT_EQ(b[i], 0) << "value " << c.value << " entry " << i;
    }
    std::array<std::int32_t, 64> impulse{}, out{};
    impulse[0] = 100;
    KovaForwardDct(out.data(), impulse.data());
    EXPECT_EQ((std::array<std::int32_t, 4>{out[0], out[1], out[2], out[3]}),
              (std::array<std::int32_t, 4>{12807, 17740, 16744, 15070}));

    // Entry 8 v + u: a block that varies only along x (column 0 at 100) has only
    // horizontal frequencies, in row 0; one that varies only along y (row 0 at 100)
    // only vertical ones, in column 0. The passes round differently, so the two are
    // not each other's transpose.
    const std::int32_t row0[8] = {102455, 141916, 133952, 120556, 102455, 80371, 55391, 28238};
    const std::int32_t column0[8] = {102410, 142029, 133809, 120425, 102410, 80465, 55426, 28238};
    std::array<std::int32_t, 64> alongX{}, alongY{};
    for (int i = 0; i < 8; ++i) {
        alongX[8 * i] = 100;
        alongY[i] = 100;
    }
    KovaForwardDct(alongX.data(), alongX.data());
    KovaForwardDct(alongY.data(), alongY.data());
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            EXPECT_EQ(alongX[8 * v + u], v == 0 ? row0[u] : 0) << "v " << v << " u " << u;
            EXPECT_EQ(alongY[8 * v + u], u == 0 ? column0[v] : 0) << "v " << v << " u " << u;
        }
}

// A grey frame whose level encodes the column (or line) lets the blocks tell where
// each macroblock's pixels came from: a grey g converts to Y = g - 128.
TEST(KovaFrontEnd, MacroblockOrderAndEdges) {
    const int w = 40, h = 20;
    std::vector<std::uint8_t> byColumn(w * h * 3), byLine(w * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                byColumn[(y * w + x) * 3 + c] = static_cast<std::uint8_t>(x * 6);
                byLine[(y * w + x) * 3 + c] = static_cast<std::uint8_t>(y * 12);
            }
    std::vector<std::int32_t> cols(6 * kKovaMacroblockValues), lines(6 * kKovaMacroblockValues);
    ASSERT_EQ(KovaRgbFrameToBlocks({byColumn.data()}, w, h, cols.data()), 1);
    ASSERT_EQ(KovaRgbFrameToBlocks({byLine.data()}, w, h, lines.data()), 1);
    const int left[3] = {0, 8, 24};
    for (int mb = 0; mb < 6; ++mb) {
        const int column = mb / 2, row = mb % 2; // columns outer, rows inner
        const std::int32_t* yc = &cols[mb * kKovaMacroblockValues + 128];
        const std::int32_t* yl = &lines[mb * kKovaMacroblockValues + 128];
        // Y0 entry 0 is the window's top-left pixel; Y1 entry 7 its top-right one.
        EXPECT_EQ(yc[0], left[column] * 6 - 128) << "macroblock " << mb;
        EXPECT_EQ(yc[64 + 7], (left[column] + 15) * 6 - 128) << "macroblock " << mb;
        for (int i = 0; i < 16; ++i) {
            const std::int32_t lineValue = yl[(i < 8 ? 0 : 128) + (i % 8) * 8];
            const int expectedLine = row == 0 ? i : std::min(16 + i, h - 1);
            EXPECT_EQ(lineValue, expectedLine * 12 - 128) << "macroblock " << mb << " line " << i;
        }
    }
}

TEST(KovaFrontEnd, NarrowFramesRepeatTheirLastColumnAndLine) {
    // Exactly sized, so any read outside the frame shows under the address sanitizer.
    const int w = 5, h = 3;
    std::vector<std::uint8_t> frame(w * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                frame[(y * w + x) * 3 + c] = static_cast<std::uint8_t>(128 + 10 * x + y);
    std::int32_t mb[kKovaMacroblockValues];
    KovaRgbFrameToBlocks({frame.data()}, w, h, mb);
    const std::int32_t* y3 = mb + 128 + 192;   // bottom-right luma block
    EXPECT_EQ(y3[63], 10 * (w - 1) + (h - 1)); // pixel (15, 15) repeats (4, 2)
    EXPECT_EQ(mb[128 + 2], 20);                // pixel (2, 0) itself
}

// A DIB gives the macroblocks of its packed RGB24 frame: its rows read bottom up, its
// pixels blue first, its row padding never read; frames narrower or shorter than a
// macroblock, rows with 1 to 3 bytes of padding and none.
TEST(KovaFrontEnd, ADibGivesTheMacroblocksOfItsPackedRgbFrame) {
    struct Size {
        int w, h;
    } sizes[] = {{5, 3}, {16, 16}, {17, 9}, {33, 47}, {40, 20}, {150, 94}};
    for (const Size s : sizes) {
        const auto rgb = kova_test::NaturalFrame(s.w, s.h, 7, 40.0);
        const auto dib = dib_frames::DibOf(rgb, s.w, s.h);
        const std::size_t values = std::size_t{KovaMacroblocksAlong(s.w)} *
                                   KovaMacroblocksAlong(s.h) * kKovaMacroblockValues;
        std::vector<std::int32_t> fromRgb(values), fromDib(values, -999);
        const auto w = static_cast<std::uint16_t>(s.w), h = static_cast<std::uint16_t>(s.h);
        ASSERT_EQ(KovaRgbFrameToBlocks({rgb.data()}, w, h, fromRgb.data()), 1);
        ASSERT_EQ(KovaRgbFrameToBlocks({dib.data(), FrameLayout::kDib24}, w, h, fromDib.data()), 1);
        EXPECT_EQ(fromDib, fromRgb) << s.w << " x " << s.h;
    }
}

TEST(KovaFrontEnd, SwapHalfwords) {
    std::uint32_t words[2] = {0x12345678u, 0xAABBCCDDu};
    SwapHalfwords(words, 0);
    EXPECT_EQ(words[0], 0x12345678u);
    SwapHalfwords(words, 2);
    EXPECT_EQ(words[0], 0x56781234u);
    EXPECT_EQ(words[1], 0xCCDDAABBu);
}

} // namespace
