/*
 * Checks that CPcmReader hands out a raw sound file block by block with the parameters its caller
 * supplies, and that CXaFormat merely describes an output. The reader tests write a file into a
 * temporary directory, open it, and call ReadAudio until it returns false; captured warnings show
 * whether opening complained.
 */
#include "media/pcm_reader.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "media/xa_format.h"
#include "temp_dir.h"
#include "warning_capture.h"

namespace {

class PcmReader : public ::testing::Test {
protected:
    WarningCapture warnings;
    TempDir dir{"pcm_reader"};
    // Built from dir, so it must be declared after it.
    std::string path = dir / "sound.pcm";
};

TEST_F(PcmReader, HandsOutTheWholeFileWithTheGivenParameters) {
    // One full block of 8192 bytes and a remainder of 100. The pattern repeats every 251 bytes,
    // which does not divide 8192, so the second block starts with 160 and not 0; reading the first
    // block twice would be noticed.
    std::vector<std::uint8_t> bytes(8192 + 100);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i % 251);
    dir.Write("sound.pcm", bytes);

    CPcmReader pcm(path.c_str(), 18900, 1, 16, MMIO_ALLOCBUF);
    ASSERT_FALSE(pcm.IsBad());
    EXPECT_EQ(pcm.GetSampleRate(), 18900u);
    EXPECT_EQ(pcm.GetChannels(), 1);
    EXPECT_EQ(pcm.GetBitsPerSample(), 16);
    EXPECT_EQ(pcm.GetAudioBytes(), bytes.size());

    CDynArray buffer;
    std::uint32_t n = 0;
    ASSERT_TRUE(pcm.ReadAudio(buffer, n));
    EXPECT_EQ(n, 8192u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 8192, buffer.Data()));
    ASSERT_TRUE(pcm.ReadAudio(buffer, n));
    EXPECT_EQ(n, 100u);
    EXPECT_TRUE(std::equal(bytes.begin() + 8192, bytes.end(), buffer.Data()));
    EXPECT_FALSE(pcm.ReadAudio(buffer, n));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(pcm.GetAudioBytesRead(), bytes.size());
    EXPECT_TRUE(warnings.Texts().empty());
}

TEST_F(PcmReader, EmptyFileOpensAndEndsAtOnce) {
    dir.Write("sound.pcm");
    CPcmReader pcm(path.c_str(), 37800, 2, 16, MMIO_ALLOCBUF);
    ASSERT_FALSE(pcm.IsBad());
    EXPECT_EQ(pcm.GetAudioBytes(), 0u);
    CDynArray buffer;
    // Starts at 1 so that the 0 expected below must have been written by the failed read.
    std::uint32_t n = 1;
    EXPECT_FALSE(pcm.ReadAudio(buffer, n));
    EXPECT_EQ(n, 0u);
}

TEST_F(PcmReader, MissingFileOrDirectoryCannotBeOpened) {
    // Nothing has been written to path in this test, so the first name is missing and the second
    // is a directory; both must fail with the same warning.
    for (const std::string& name : {path, dir.Path().string()}) {
        warnings.Clear();
        CPcmReader pcm(name.c_str(), 37800, 2, 16, MMIO_ALLOCBUF);
        EXPECT_TRUE(pcm.IsBad());
        EXPECT_EQ(warnings.Texts(), std::vector<std::string>{"Cannot open \"" + name + "\""});
    }
}

TEST(XaFormat, DescribesTheTargetAndReadsNothing) {
    // Even with the create and write flags no file may appear, and the 16 bits passed in are not
    // reported back.
    CXaFormat xa("out.xa", 18900, 1, 16, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    EXPECT_FALSE(xa.IsBad());
    EXPECT_EQ(xa.FileName(), "out.xa");
    EXPECT_EQ(xa.GetSampleRate(), 18900u);
    EXPECT_EQ(xa.GetChannels(), 1);
    EXPECT_EQ(xa.GetBitsPerSample(), 0);
    EXPECT_EQ(xa.GetAudioBytes(), 0u);
    CDynArray buffer;
    std::uint32_t n = 0;
    EXPECT_FALSE(xa.ReadAudio(buffer, n));
    EXPECT_FALSE(std::filesystem::exists("out.xa"));
}

} // namespace
