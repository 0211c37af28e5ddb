/*
 * Tests the two readers of raw picture sequences, RGB and UYVY, in which each frame is a file of
 * its own and the index is added to the number in the first file name. Frames come back either as
 * packed top-down RGB or as a DIB, bottom row first with blue and red exchanged. Much of the
 * checking concerns sizes: padded rows, short files, empty frames and buffers smaller than the
 * write. The two classes differ in what they report, so the captured warnings are compared as
 * well.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "media/rgb_seq.h"
#include "media/yuv_seq.h"
#include "platform/file_size_limit.h"
#include "temp_dir.h"
#include "warning_capture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector, not an error.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// 13 is odd, so the values repeat only after 256 bytes and a shifted copy within that span does
// not match.
Bytes Ramp(std::size_t n, int seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 13 + seed);
    return b;
}

// A failed ASSERT here returns from this helper only; the calling test goes on.
void Fill(CDynArray& a, const Bytes& bytes) {
    ASSERT_TRUE(a.Grow(static_cast<std::uint32_t>(bytes.size())));
    std::copy(bytes.begin(), bytes.end(), a.Data());
}

class RgbSeq : public ::testing::Test {
protected:
    TempDir dir{"rgb_seq"};
    WarningCapture warnings;
};

TEST_F(RgbSeq, WritesOneFilePerFrameAndReadsThemBack) {
    // 5 x 2: rows of 15 image bytes, files of 2 x 16 bytes.
    CRgbSeq out(dir / "f0001.rgb", 5, 2, "wb");
    ASSERT_FALSE(out.IsBad());
    EXPECT_EQ(out.GetFrameCount(), 0u);
    const Bytes frame0 = Ramp(32, 1), frame9 = Ramp(32, 2);
    CDynArray buf;
    Fill(buf, frame0);
    EXPECT_TRUE(out.WriteFrame(buf, out.GetFrameBytes(), 0));
    Fill(buf, frame9);
    EXPECT_TRUE(out.WriteFrame(buf, out.GetFrameBytes(), 9));
    EXPECT_EQ(ReadFile(dir / "f0001.rgb"), frame0);
    EXPECT_EQ(ReadFile(dir / "f0010.rgb"), frame9);
    // Writing index 9 straight after index 0 must leave a gap, not create the files between.
    EXPECT_FALSE(std::filesystem::exists(dir / "f0002.rgb"));
    // i is the number in the file name and i - 1 the frame index. The loop closes the gap, which
    // the reader needs to find ten consecutive files.
    for (int i = 2; i <= 9; ++i) {
        Fill(buf, Ramp(32, i + 10));
        ASSERT_TRUE(out.WriteFrame(buf, 32, i - 1));
    }
    EXPECT_TRUE(warnings.Texts().empty());

    CRgbSeq in(dir / "f0001.rgb", 5, 2, "r");
    ASSERT_FALSE(in.IsBad());
    EXPECT_EQ(in.GetFrameCount(), 10u);
    CDynArray got;
    ASSERT_TRUE(in.GetFrame(got, 9));
    EXPECT_EQ(Bytes(got.Data(), got.Data() + 32), frame9);
    ASSERT_TRUE(in.GetFrameDib(got, 0));
    // Bottom row first, blue and red exchanged, rows of 16.
    EXPECT_EQ(got.Data()[0], frame0[15 + 2]);
    EXPECT_EQ(got.Data()[2], frame0[15]);
    // The second DIB row starts at 16 and holds picture row 0, whose first blue is byte 2.
    EXPECT_EQ(got.Data()[16], frame0[2]);
    EXPECT_FALSE(in.GetFrame(got, 10)); // past the last file: silently none
    EXPECT_TRUE(warnings.Texts().empty());
}

TEST_F(RgbSeq, FrameFilesShorterThanTheDibSizeGiveNoFrame) {
    // 321 x 2: the file must hold 2 x 964 bytes, though only 2 x 963 are image.
    dir.Write("g01.rgb", Ramp(2 * 963, 0));
    dir.Write("g02.rgb", Ramp(2 * 964, 0));
    CRgbSeq in(dir / "g01.rgb", 321, 2, "r");
    // The short file is still counted. Its length matters only when the frame is read.
    ASSERT_EQ(in.GetFrameCount(), 2u);
    CDynArray got;
    EXPECT_FALSE(in.GetFrame(got, 0));
    EXPECT_FALSE(in.GetFrameDib(got, 0));
    EXPECT_TRUE(in.GetFrame(got, 1));
    EXPECT_GE(got.Capacity(), 2u * 964);
    EXPECT_TRUE(warnings.Texts().empty());
}

TEST_F(RgbSeq, ZeroSizeFramesReadEmpty) {
    dir.Write("z1.rgb", {});
    // With a width of 0 a frame needs no bytes, so the empty file satisfies it. Index 1 has no
    // file and still fails.
    CRgbSeq in(dir / "z1.rgb", 0, 4, "r");
    CDynArray got;
    EXPECT_TRUE(in.GetFrame(got, 0));
    EXPECT_TRUE(in.GetFrameDib(got, 0));
    EXPECT_FALSE(in.GetFrame(got, 1));
}

TEST_F(RgbSeq, MissingFileFailsTheReader) {
    CRgbSeq in(dir / "none0001.rgb", 4, 4, "r");
    EXPECT_TRUE(in.IsBad());
    EXPECT_EQ(warnings.Texts(),
              std::vector<std::string>{"Cannot open " + (dir / "none0001.rgb") + "\n"});
}

TEST_F(RgbSeq, FailedWritesAreReported) {
    CDynArray buf;
    Fill(buf, Ramp(48, 0));
    CRgbSeq nowhere(dir / "no/f01.rgb", 4, 4, "w");
    ASSERT_FALSE(nowhere.IsBad());
    EXPECT_FALSE(nowhere.WriteFrame(buf, 48, 0));
    EXPECT_EQ(warnings.Texts(),
              std::vector<std::string>{"Cannot open " + (dir / "no/f01.rgb") + "\n"});

    warnings.Clear();
    {
        // Under this limit the file can be opened but takes no bytes, which separates the write
        // error from the open error above.
        const FileSizeLimit limit(0);
        CRgbSeq full(dir / "full.rgb", 4, 4, "w");
        EXPECT_FALSE(full.WriteFrame(buf, 48, 0));
    }
    EXPECT_EQ(warnings.Texts(),
              std::vector<std::string>{"Cannot write rgb data (" + (dir / "full.rgb") + ")"});

    // A frame file that is a FIFO or a device is refused at once, neither waited on
    // nor written into.
    ASSERT_EQ(::mkfifo((dir / "fifo.rgb").c_str(), 0644), 0);
    for (const std::string& name : {dir / "fifo.rgb", std::string("/dev/null")}) {
        warnings.Clear();
        CRgbSeq other(name, 4, 4, "w");
        EXPECT_FALSE(other.WriteFrame(buf, 48, 0));
        EXPECT_EQ(warnings.Texts(), std::vector<std::string>{"Cannot open " + name + "\n"});
    }
    // The refused write must not have replaced the FIFO with a regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo.rgb"));
}

TEST_F(RgbSeq, BytesBeyondTheBufferAreWrittenAsZeros) {
    // A source that holds only the 3wh image bytes of a 3 x 3 frame (27 of 36).
    CDynArray image(27);
    std::fill(image.Data(), image.Data() + image.Capacity(), 0x5A);
    CRgbSeq out(dir / "p1.rgb", 3, 3, "w");
    // The 27 bytes asked for were rounded up to 64, so the write of 100 takes 64 from the buffer
    // and fills the other 36 with zeros.
    ASSERT_EQ(image.Capacity(), 64u);
    // The size argument decides the file length, even beyond the 36 bytes of a padded 3 x 3 frame.
    ASSERT_TRUE(out.WriteFrame(image, 100, 0));
    Bytes expected(64, 0x5A);
    expected.resize(100, 0);
    EXPECT_EQ(ReadFile(dir / "p1.rgb"), expected);
}

class YuvSeq : public ::testing::Test {
protected:
    TempDir dir{"yuv_seq"};
    WarningCapture warnings;
};

TEST_F(YuvSeq, ColourVectors) {
    struct {
        std::uint8_t y, u, v;
        Bytes rgb;
    } cases[] = {{16, 128, 128, {0, 0, 0}},
                 {235, 128, 128, {255, 255, 255}},
                 {128, 128, 128, {130, 130, 130}},
                 {128, 128, 255, {255, 27, 130}},
                 {128, 0, 0, {0, 255, 0}}};
    // Five groups in the order U, Y, V, Y make the 10 pixels of the single row.
    Bytes file;
    Bytes expected;
    for (const auto& c : cases) {
        // Both pixels of a group share its chroma.
        file.insert(file.end(), {c.u, c.y, c.v, c.y});
        for (int pixel = 0; pixel < 2; ++pixel)
            expected.insert(expected.end(), c.rgb.begin(), c.rgb.end());
    }
    dir.Write("c1.yuv", file);
    CYuvSeq in(dir / "c1.yuv", 10, 1, "r");
    ASSERT_FALSE(in.IsBad());
    EXPECT_EQ(in.GetFrameCount(), 1u);
    CDynArray got;
    ASSERT_TRUE(in.GetFrame(got, 0));
    // For y 128, v 255 the luma part is 130: red is 130 + 202 = 332, clamped to 255, and green 130
    // - 103 = 27. With u and v 0, green is 130 + 50 + 104 = 284, clamped to 255.
    EXPECT_EQ(Bytes(got.Data(), got.Data() + 30), expected);

    ASSERT_TRUE(in.GetFrameDib(got, 0));
    EXPECT_EQ(Bytes(got.Data(), got.Data() + 3), (Bytes{0, 0, 0}));
    // Byte 12 is pixel 4, the first one of the third colour; byte 18 is pixel 6, the first of the
    // fourth.
    EXPECT_EQ(Bytes(got.Data() + 12, got.Data() + 15), (Bytes{130, 130, 130}));
    EXPECT_EQ(Bytes(got.Data() + 18, got.Data() + 21), (Bytes{130, 27, 255})); // B, G, R
}

TEST(UyvyTables, EndValues) {
    const UyvyTables& t = UyvyConversionTables();
    EXPECT_EQ(t.blueFromU[0], -259);
    EXPECT_EQ(t.blueFromU[255], 257);
    EXPECT_EQ(t.redFromV[0], -204);
    EXPECT_EQ(t.redFromV[255], 202);
    EXPECT_EQ(t.greenFromU[0], -50);
    EXPECT_EQ(t.greenFromU[255], 50);
    EXPECT_EQ(t.greenFromV[0], -104);
    EXPECT_EQ(t.greenFromV[255], 103);
    EXPECT_EQ(t.luma[0], 0);
    // The table keeps the black offset: 16 maps to 19 here but must come out as 0 in the picture,
    // so the conversion subtracts it after the lookup.
    EXPECT_EQ(t.luma[16], 19);
    EXPECT_EQ(t.luma[255], 297);
    EXPECT_EQ(t.blueFromU[128], 0);
}

TEST_F(YuvSeq, OddPixelCountsLeaveTheLastPixelAndGroupsSpanRows) {
    // 3 x 1: one group, two pixels; the third is not written.
    dir.Write("o1.yuv", {128, 235, 128, 16, 128, 128});
    CDynArray got(9);
    // The marker value shows which output bytes were left untouched.
    std::fill(got.Data(), got.Data() + got.Capacity(), 0xEE);
    ASSERT_TRUE(CYuvSeq::ReadYuvFile(dir / "o1.yuv", got, 3, 1));
    EXPECT_EQ(Bytes(got.Data(), got.Data() + 9), (Bytes{255, 255, 255, 0, 0, 0, 0xEE, 0xEE, 0xEE}));

    // 3 x 2: the second group holds the last pixel of row 0 and the first of row 1.
    dir.Write("o2.yuv", {128, 16, 128, 16, 128, 235, 128, 128, 128, 16, 128, 16});
    ASSERT_TRUE(CYuvSeq::ReadYuvFile(dir / "o2.yuv", got, 3, 2));
    // Pixels 2 and 3 sit at bytes 6 to 11. Groups run through the picture without restarting at a
    // row, and the output rows are packed without padding.
    EXPECT_EQ(Bytes(got.Data() + 6, got.Data() + 12), (Bytes{255, 255, 255, 130, 130, 130}));
}

TEST_F(YuvSeq, ShortFilesAreReportedLongOnesAccepted) {
    // A 2 x 1 frame needs 4 bytes: five are enough, three in the next file are not.
    dir.Write("s01.yuv", {128, 16, 128, 16, 0});
    dir.Write("s02.yuv", {128, 16, 128});
    CYuvSeq in(dir / "s01.yuv", 2, 1, "r");
    ASSERT_EQ(in.GetFrameCount(), 2u);
    CDynArray got;
    EXPECT_TRUE(in.GetFrame(got, 0));
    EXPECT_TRUE(warnings.Texts().empty());
    EXPECT_FALSE(in.GetFrame(got, 1));
    // Index 2 leads to s03.yuv, which does not exist. It is reported with the same text as a short
    // file.
    EXPECT_FALSE(in.GetFrameDib(got, 2));
    EXPECT_EQ(warnings.Texts(), (std::vector<std::string>{dir / "s02.yuv: cannot read data\n",
                                                          dir / "s03.yuv: cannot read data\n"}));

    // A frame size far beyond the file takes no memory for the frame: the file is
    // measured first (in a child, whose peak memory is its own).
    const pid_t pid = fork();
    if (pid == 0) {
        CDynArray big;
        // The output would take 20000 * 20000 * 3 bytes, about 1.2 GB, against the limit of 200 MB
        // checked below.
        const bool read = CYuvSeq::ReadYuvFile(dir / "s01.yuv", big, 20000, 20000);
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        // _exit ends the child without running destructors or exit handlers, so it does not clean
        // up objects the parent still uses or continue the test run.
        _exit(!read && usage.ru_maxrss < 200 * 1024 ? 0 : 1); // kilobytes
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(YuvSeq, WriteModeFailsAndZeroSizesReadEmpty) {
    // Sequences of this class cannot be written. The object is bad from the start, and without a
    // message.
    CYuvSeq out(dir / "w0001.yuv", 4, 4, "w");
    EXPECT_TRUE(out.IsBad());
    EXPECT_TRUE(warnings.Texts().empty());
    CDynArray buf(48);
    EXPECT_FALSE(out.WriteFrame(buf, 48, 0));

    dir.Write("e1.yuv", {});
    CYuvSeq in(dir / "e1.yuv", 4, 0, "r");
    EXPECT_TRUE(in.GetFrame(buf, 0));
    EXPECT_TRUE(in.GetFrameDib(buf, 0));

    CYuvSeq missing(dir / "m1.yuv", 4, 4, "r");
    EXPECT_TRUE(missing.IsBad());
}

} // namespace
