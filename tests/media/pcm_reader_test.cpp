#include "media/pcm_reader.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "codec/warning.h"
#include "media/xa_format.h"

namespace {

std::vector<std::string> g_warnings;
int Record(const char* text) {
    g_warnings.emplace_back(text);
    return 1;
}

class PcmReader : public ::testing::Test {
protected:
    void SetUp() override {
        g_warnings.clear();
        SetWarningHandler(Record);
        path = (std::filesystem::temp_directory_path() /
                ("pcm_reader_" + std::to_string(::getpid()) + ".pcm"))
                   .string();
    }
    void TearDown() override {
        ResetWarningHandler();
        std::filesystem::remove(path);
    }
    std::string path;
};

TEST_F(PcmReader, HandsOutTheWholeFileWithTheGivenParameters) {
    std::vector<std::uint8_t> bytes(8192 + 100);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i % 251);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));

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
    EXPECT_TRUE(g_warnings.empty());
}

TEST_F(PcmReader, EmptyFileOpensAndEndsAtOnce) {
    std::ofstream(path, std::ios::binary).close();
    CPcmReader pcm(path.c_str(), 37800, 2, 16, MMIO_ALLOCBUF);
    ASSERT_FALSE(pcm.IsBad());
    EXPECT_EQ(pcm.GetAudioBytes(), 0u);
    CDynArray buffer;
    std::uint32_t n = 1;
    EXPECT_FALSE(pcm.ReadAudio(buffer, n));
    EXPECT_EQ(n, 0u);
}

TEST_F(PcmReader, MissingFileOrDirectoryCannotBeOpened) {
    for (const std::string& name : {path, std::filesystem::temp_directory_path().string()}) {
        g_warnings.clear();
        CPcmReader pcm(name.c_str(), 37800, 2, 16, MMIO_ALLOCBUF);
        EXPECT_TRUE(pcm.IsBad());
        EXPECT_EQ(g_warnings, std::vector<std::string>{"Cannot open \"" + name + "\""});
    }
}

TEST(XaFormat, DescribesTheTargetAndReadsNothing) {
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
