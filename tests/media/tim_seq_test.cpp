/*
 * Checks CTimSeq, which opens a numbered run of TIM pictures and hands out their frames as packed
 * RGB. The helpers build a file in the order it is read: TimHeader, then PutClut in the two modes
 * with a colour table, then PutPixels. The fixtures write it to a temporary directory, and the
 * tests open the first file and compare size, pixels and warnings. That first file fixes the width
 * and height of the sequence; later files are read when their frame is asked for.
 */
#include "media/tim_seq.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "byte_builder.h"
#include "temp_dir.h"
#include "warning_capture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using test_bytes::Put16;
using test_bytes::Put32;

// Gives the identifier and the flag word, with bit 3 set in the two modes that index a colour
// table. Any id or mode is written as given, so that files to be refused can be built too.
Bytes TimHeader(std::uint32_t mode, std::uint8_t id = 0x10) {
    Bytes b{id, 0, 0, 0};
    Put32(b, mode | (mode < 2 ? 8u : 0u));
    return b;
}

// The size, the entries and the length are independent, so that a header can contradict its data.
// A negative length stands for the true one: 12 bytes for the length word, position and size, plus
// 2 for each entry, so 44 for 16 entries.
void PutClut(Bytes& b, std::uint16_t w, std::uint16_t h, const std::vector<std::uint16_t>& entries,
             std::int64_t length = -1) {
    Put32(b, length < 0 ? static_cast<std::uint32_t>(12 + 2 * entries.size())
                        : static_cast<std::uint32_t>(length));
    Put32(b, 0); // x, y
    Put16(b, w);
    Put16(b, h);
    for (std::uint16_t e : entries)
        Put16(b, e);
}

// The width counts 16-bit units, not pixels. The length comes from data alone, so the size fields
// can claim more than follows.
void PutPixels(Bytes& b, std::uint16_t widthWords, std::uint16_t height, const Bytes& data) {
    Put32(b, static_cast<std::uint32_t>(12 + data.size()));
    Put32(b, 0);
    Put16(b, widthWords);
    Put16(b, height);
    b.insert(b.end(), data.begin(), data.end());
}

// Colour words that are easy to tell apart: entry i has red i, green 31 - i.
std::vector<std::uint16_t> Palette(std::size_t n) {
    std::vector<std::uint16_t> p(n);
    // Red and green repeat after 32 entries, so the upper bits of i go to blue: entries 1 and 33
    // share red 1 and green 30 but have blue 0 and 1.
    for (std::size_t i = 0; i < n; ++i)
        p[i] = static_cast<std::uint16_t>((i & 31) | (31 - (i & 31)) << 5 | ((i >> 5) & 31) << 10);
    return p;
}

// The expected colours of the picture tests come from the library's own converter, so they cannot
// show a mistake in it. The TimColour test checks it against fixed numbers.
std::array<std::uint8_t, 3> Rgb(std::uint16_t c) {
    std::array<std::uint8_t, 3> out;
    TimColourToRgb(c, out.data());
    return out;
}

class TimSeq : public ::testing::Test {
protected:
    std::string Write(const std::string& file, const Bytes& b) {
        dir.Write(file, b);
        return dir / file;
    }
    static std::string Quoted(const std::string& path, const char* text) {
        return "\"" + path + "\": " + text;
    }
    WarningCapture warnings;
    TempDir dir{"tim_seq"};
};

TEST(TimColour, FiveBitsEachLowBitsClearBit15Ignored) {
    using C = std::array<std::uint8_t, 3>;
    // Each five-bit part is shifted up by 3 and the low bits stay zero, so the highest value, 31,
    // gives 248 and not 255, and 1 gives 8.
    EXPECT_EQ(Rgb(0x7FFF), (C{248, 248, 248}));
    EXPECT_EQ(Rgb(0x8000), (C{0, 0, 0}));
    EXPECT_EQ(Rgb(0xFFFF), (C{248, 248, 248}));
    EXPECT_EQ(Rgb(0x001F), (C{248, 0, 0}));
    EXPECT_EQ(Rgb(0x03E0), (C{0, 248, 0}));
    EXPECT_EQ(Rgb(0x7C00), (C{0, 0, 248}));
    EXPECT_EQ(Rgb(0x0421), (C{8, 8, 8}));
}

// A 16-bit unit holds four 4-bit pixels, two 8-bit ones, one 16-bit one or two thirds of a 24-bit
// one.
struct ModeCase {
    const char* what;
    std::uint32_t mode;
    std::uint16_t widthWords, height;
    std::uint32_t width; // in pixels
};

// Each mode's pixels in their stored order, checked pixel by pixel against the
// colour they must give, top row first.
TEST_F(TimSeq, DecodesEveryPixelModeTopDown) {
    const ModeCase cases[] = {{"4-bit", 0, 2, 3, 8},
                              {"8-bit", 1, 3, 2, 6},
                              {"16-bit", 2, 4, 3, 4},
                              {"24-bit", 3, 6, 2, 4}};
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint16_t> clut = Palette(c.mode == 0 ? 16 : 256);
        Bytes data(std::size_t{c.widthWords} * c.height * 2);
        // 37 is odd, so the values repeat only after 256 bytes. The largest picture here has 24,
        // so all its bytes differ and a misplaced one shows.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(i * 37 + 11);
        Bytes file = TimHeader(c.mode);
        if (c.mode < 2)
            PutClut(file, 16, c.mode == 0 ? 1 : 16, clut);
        PutPixels(file, c.widthWords, c.height, data);
        const std::string path = Write(std::string("m") + c.what + ".tim", file);

        CTimSeq tim(path.c_str(), "r");
        ASSERT_FALSE(tim.IsBad());
        EXPECT_EQ(tim.GetWidth(), c.width);
        EXPECT_EQ(tim.GetHeight(), c.height);
        EXPECT_EQ(tim.GetFrameCount(), 1u);
        CDynArray frame;
        std::uint32_t bytes = 0;
        ASSERT_TRUE(tim.ReadTimFile(0, frame, &bytes));
        ASSERT_EQ(bytes, c.width * c.height * 3);

        for (std::uint32_t y = 0; y < c.height; ++y) {
            for (std::uint32_t x = 0; x < c.width; ++x) {
                std::array<std::uint8_t, 3> want{};
                // Rows start at the stored length in the file but at three bytes a pixel in the
                // frame, so the two offsets are worked out separately.
                const std::uint8_t* row = data.data() + std::size_t{y} * c.widthWords * 2;
                switch (c.mode) {
                case 0: // low nibble of the first byte is the leftmost pixel
                    // The shift is 0 for even x and 4 for odd x. The first byte is 11, or 0x0B, so
                    // pixel 0 takes entry 11 and pixel 1 takes entry 0.
                    want = Rgb(clut[(row[x / 2] >> (x % 2 * 4)) & 0xF]);
                    break;
                case 1:
                    want = Rgb(clut[row[x]]);
                    break;
                case 2:
                    want = Rgb(static_cast<std::uint16_t>(row[2 * x] | row[2 * x + 1] << 8));
                    break;
                default:
                    want = {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
                }
                const std::uint8_t* got = frame.Data() + (std::size_t{y} * c.width + x) * 3;
                ASSERT_EQ((std::array<std::uint8_t, 3>{got[0], got[1], got[2]}), want)
                    << "pixel " << x << "," << y;
            }
        }
        EXPECT_TRUE(warnings.Texts().empty());
    }
}

TEST_F(TimSeq, FrameSizeFollowsTheModesWidthFactor) {
    // 480 units are 960 bytes, or 320 pixels of three bytes. 5 units are 10 bytes, which hold 3
    // whole pixels, and the byte left over adds nothing to the width.
    const ModeCase cases[] = {{"4-bit 80 words", 0, 80, 240, 320},
                              {"8-bit", 1, 160, 4, 320},
                              {"16-bit", 2, 7, 1, 7},
                              {"24-bit 480 words", 3, 480, 2, 320},
                              {"24-bit 5 words", 3, 5, 1, 3}};
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = TimHeader(c.mode);
        if (c.mode == 0)
            PutClut(file, 16, 1, Palette(16));
        if (c.mode == 1)
            PutClut(file, 256, 1, Palette(256));
        PutPixels(file, c.widthWords, c.height, Bytes(std::size_t{c.widthWords} * c.height * 2));
        const std::string path = Write("size.tim", file);
        CTimSeq tim(path.c_str(), "rb");
        ASSERT_FALSE(tim.IsBad());
        EXPECT_EQ(tim.GetWidth(), c.width);
        EXPECT_EQ(tim.GetHeight(), c.height);
    }
}

// Stored 24-bit rows are whole 16-bit units long: with 5 units a row holds three
// pixels and a filler byte, which must not shift the rows below.
TEST_F(TimSeq, TwentyFourBitRowsFollowTheStoredRowLength) {
    Bytes data;
    for (std::uint8_t row = 0; row < 3; ++row) {
        // The rows begin with 0, 16 and 32. A reader that stepped by 9 bytes instead of 10 would
        // put the filler 0xEE at the start of the second row.
        for (std::uint8_t i = 0; i < 9; ++i)
            data.push_back(static_cast<std::uint8_t>(row * 16 + i));
        data.push_back(0xEE); // filler
    }
    Bytes file = TimHeader(3);
    PutPixels(file, 5, 3, data);
    const std::string path = Write("rows.tim", file);
    CTimSeq tim(path.c_str(), "r");
    ASSERT_FALSE(tim.IsBad());
    CDynArray frame;
    ASSERT_TRUE(tim.GetFrame(frame, 0));
    for (std::uint8_t row = 0; row < 3; ++row)
        for (std::uint8_t i = 0; i < 9; ++i)
            EXPECT_EQ(frame.Data()[row * 9 + i], row * 16 + i);
}

TEST_F(TimSeq, ColourTableIsAcceptedOnlyInItsOneSize) {
    // A length of -1 lets PutClut work it out. A 4-bit table must have length 44: 46 is taken for
    // several tables and 40 for a bad size. Width times height must also come to 16, or to 256 in
    // 8-bit mode.
    const struct {
        const char* what;
        std::uint32_t mode;
        std::uint16_t w, h;
        std::size_t entries;
        std::int64_t length;
        const char* warning; // null: accepted
        bool pixels = true;
    } cases[] = {
        {"16 x 1, length 44", 0, 16, 1, 16, 44, nullptr},
        {"256 as 16 x 16", 1, 16, 16, 256, -1, nullptr},
        {"length 46", 0, 16, 1, 16, 46, "Do not support multiple clut in a single TIM file\n"},
        {"length 40", 0, 16, 1, 16, 40, "Invalid clut size\n"},
        {"8 x 1 in 4-bit", 0, 8, 1, 8, -1, "Invalid clut size\n"},
        {"16 entries in 8-bit", 1, 16, 1, 16, -1, "Invalid clut size\n"},
        // 4097 x 16 is 16 in a 16-bit product
        {"wrapping product", 0, 4097, 16, 16, 44, "Invalid clut size\n"},
        {"entries cut short", 0, 16, 1, 10, 44, "Cannot read clut\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        warnings.Clear();
        Bytes file = TimHeader(c.mode);
        PutClut(file, c.w, c.h, Palette(c.entries), c.length);
        // The case with ten entries lacks 12 bytes of its table. A pixel block would fill that gap
        // and the table would read as complete, so the file ends there.
        if (c.pixels)
            PutPixels(file, 2, 2, Bytes(8));
        const std::string path = Write("clut.tim", file);
        CTimSeq tim(path.c_str(), "r");
        if (!c.warning) {
            EXPECT_FALSE(tim.IsBad());
            EXPECT_TRUE(warnings.Texts().empty());
        } else {
            EXPECT_TRUE(tim.IsBad());
            EXPECT_EQ(warnings.Texts(), std::vector<std::string>{Quoted(path, c.warning)});
        }
    }
}

TEST_F(TimSeq, RefusesAFirstFileItCannotRead) {
    // A good 2 x 2 picture. otherId and cutPixels are copies with a single thing broken, so their
    // warning can have no other cause.
    Bytes pixels16 = TimHeader(2);
    PutPixels(pixels16, 2, 2, Bytes(8));
    Bytes otherId = pixels16;
    otherId[0] = 0x11;
    Bytes cutPixels = pixels16;
    cutPixels.pop_back();
    Bytes huge = TimHeader(0);
    PutClut(huge, 16, 1, Palette(16));
    // 65535 units are 262140 pixels, and with 65535 rows the frame would pass 17 thousand million
    // pixels. Only 16 bytes follow, yet the size is what gets reported, so it is checked before
    // the pixels are read.
    PutPixels(huge, 0xFFFF, 0xFFFF, Bytes(16));
    Bytes empty24 = TimHeader(3);
    PutPixels(empty24, 1, 4, Bytes(8)); // one unit is less than a pixel
    // The files of mode 4 and 7 are a header alone and are still refused for their mode, so the
    // mode is judged before the next block is read.
    const struct {
        const char* what;
        Bytes file;
        const char* warning;
    } cases[] = {
        {"other identifier", otherId, "Not a TIM file\n"},
        {"mixed", TimHeader(4), "TIM mixed mode is not supported\n"},
        {"mode 7", TimHeader(7), "TIM unknown mode\n"},
        {"short header", Bytes{0x10, 0, 0}, "Cannot read TIM header\n"},
        {"no pixel header", TimHeader(2), "Cannot read pixel header\n"},
        {"no clut header", TimHeader(1), "Cannot read clut header\n"},
        {"pixels beyond the file", cutPixels, "Cannot read pixel data\n"},
        {"too large", huge, "Invalid TIM image size\n"},
        {"no whole pixel", empty24, "Invalid TIM image size\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        warnings.Clear();
        const std::string path = Write("bad.tim", c.file);
        CTimSeq tim(path.c_str(), "r");
        EXPECT_TRUE(tim.IsBad());
        EXPECT_EQ(warnings.Texts(), std::vector<std::string>{Quoted(path, c.warning)});
    }
}

TEST_F(TimSeq, WriteModeAndMissingFile) {
    Bytes file = TimHeader(2);
    PutPixels(file, 1, 1, Bytes(2));
    const std::string path = Write("w.tim", file);
    // Opening for writing is refused without a warning even though the file is readable. A missing
    // file does warn, with its path unquoted.
    CTimSeq writer(path.c_str(), "w");
    EXPECT_TRUE(writer.IsBad());
    EXPECT_TRUE(warnings.Texts().empty());

    const std::string missing = dir / "none0001.tim";
    CTimSeq absent(missing.c_str(), "r");
    EXPECT_TRUE(absent.IsBad());
    EXPECT_EQ(warnings.Texts(), std::vector<std::string>{"Cannot open " + missing + "\n"});
}

// Each frame file is read on its own, with its own colour table; frames of another
// size than the first stay inside the first file's frame.
class TimSequence : public TimSeq {
protected:
    // Each half of 0x55 picks entry 5, the one entry given a colour, so the whole frame has that
    // colour and tells which file's table was used.
    static Bytes Frame4(std::uint16_t widthWords, std::uint16_t height, std::uint16_t colour) {
        Bytes file = TimHeader(0);
        std::vector<std::uint16_t> clut(16, 0);
        clut[5] = colour;
        PutClut(file, 16, 1, clut);
        PutPixels(file, widthWords, height, Bytes(std::size_t{widthWords} * height * 2, 0x55));
        return file;
    }
    static std::array<std::uint8_t, 3> Pixel(const CDynArray& f, std::size_t i) {
        return {f.Data()[3 * i], f.Data()[3 * i + 1], f.Data()[3 * i + 2]};
    }
};

TEST_F(TimSequence, ReadsEachNumberedFileWithItsOwnTable) {
    // The names go from 9 to 10 with their four digits kept, and numbers 8 to 12 make the five
    // frames expected below.
    const std::string first = Write("f0008.tim", Frame4(1, 2, 0x001F));
    Write("f0009.tim", Frame4(1, 2, 0x03E0));
    Write("f0010.tim", Frame4(1, 2, 0x7C00));
    Write("f0012.tim", Frame4(1, 2, 0x7FFF));
    CTimSeq tim(first.c_str(), "r");
    ASSERT_FALSE(tim.IsBad());
    // f0011 is missing between frames: a lost frame, counted so that reading it fails.
    EXPECT_EQ(tim.GetFrameCount(), 5u);
    EXPECT_EQ(tim.GetWidth(), 4u);
    const std::uint16_t colours[] = {0x001F, 0x03E0, 0x7C00};
    CDynArray frame;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(tim.GetFrame(frame, i));
        // One unit of four pixels by two rows makes 8 pixels.
        for (std::size_t p = 0; p < 8; ++p)
            EXPECT_EQ(Pixel(frame, p), Rgb(colours[i])) << "frame " << i;
    }
    CDynArray dib;
    ASSERT_TRUE(tim.GetFrameDib(dib, 2));
    EXPECT_EQ(dib.Data()[0], 248); // blue first in a DIB
    EXPECT_EQ(dib.Data()[2], 0);

    // GetFrame goes back to the file at each call, so one deleted or replaced after opening is
    // noticed. A missing file or a negative index fails without a warning, but a file with the
    // wrong identifier gives one.
    fs::remove(dir.Path() / "f0009.tim");
    EXPECT_FALSE(tim.GetFrame(frame, 1));
    EXPECT_FALSE(tim.GetFrame(frame, 3)); // f0011 was never there
    EXPECT_FALSE(tim.GetFrame(frame, -1));
    EXPECT_TRUE(warnings.Texts().empty());

    Bytes notTim = Frame4(1, 2, 0);
    notTim[0] = 0;
    Write("f0010.tim", notTim);
    EXPECT_FALSE(tim.GetFrame(frame, 2));
    EXPECT_EQ(warnings.Texts(),
              std::vector<std::string>{Quoted(dir / "f0010.tim", "Not TIM a file\n")});
}

TEST_F(TimSequence, OtherSizedFramesStayInsideTheFirstFrame) {
    const std::string first = Write("s01.tim", Frame4(1, 2, 0x001F));
    Write("s02.tim", Frame4(3, 5, 0x03E0)); // wider and taller
    Write("s03.tim", Frame4(1, 1, 0x7C00)); // one row only
    CTimSeq tim(first.c_str(), "r");
    ASSERT_FALSE(tim.IsBad());
    ASSERT_EQ(tim.GetFrameCount(), 3u);
    CDynArray frame;
    // The second file has 12 x 5 pixels, while the frame keeps the 4 x 2 of the first.
    ASSERT_TRUE(tim.GetFrame(frame, 1));
    for (std::size_t p = 0; p < 8; ++p)
        EXPECT_EQ(Pixel(frame, p), Rgb(0x03E0));
    // The same buffer has to be passed again, as the second row is checked for the green that
    // frame 1 left there.
    ASSERT_TRUE(tim.GetFrame(frame, 2));
    for (std::size_t p = 0; p < 4; ++p)
        EXPECT_EQ(Pixel(frame, p), Rgb(0x7C00));
    for (std::size_t p = 4; p < 8; ++p) // the second row is left as it was
        EXPECT_EQ(Pixel(frame, p), Rgb(0x03E0));
}

TEST_F(TimSequence, FrameWhosePixelsAreCutShortFails) {
    const std::string first = Write("c1.tim", Frame4(1, 2, 0x001F));
    Bytes cut = Frame4(1, 2, 0x001F);
    // Four bytes are all the pixels of a 4 x 2 frame at 4 bits each, while the header still claims
    // them. The file counts as a frame all the same, and only reading it fails.
    cut.erase(cut.end() - 4, cut.end());
    Write("c2.tim", cut);
    CTimSeq tim(first.c_str(), "r");
    ASSERT_EQ(tim.GetFrameCount(), 2u);
    CDynArray frame;
    EXPECT_FALSE(tim.GetFrame(frame, 1));
    EXPECT_EQ(warnings.Texts(),
              std::vector<std::string>{Quoted(dir / "c2.tim", "Cannot read pixel data\n")});
}

} // namespace
