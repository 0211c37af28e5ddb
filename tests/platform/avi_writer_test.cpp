/*
 * Drives AviWriter against a real file in the temp directory and checks what reached the disk,
 * both as raw bytes and through AviReader. The plain path creates a stream, sets its format,
 * writes samples numbered from 0, closes, and only then reads the file back. The other tests break
 * that order or make writes fail, and expect the status and error text to tell of it, with Close
 * reporting a failed write again.
 */
#include "platform/avi_writer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/avi_reader.h"
#include "platform/file_size_limit.h"
#include "platform/riff_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Rate over scale gives samples per second, here 15 / 1. The length stays unset because the writer
// counts the samples: the first test expects 3 after three writes.
AviStreamInfo VideoInfo() {
    AviStreamInfo info;
    info.type = streamtypeVIDEO;
    info.handler = kFccDibHandler;
    info.scale = 1;
    info.rate = 15;
    return info;
}

Bytes ReadFile(const std::string& path) {
    Bytes b(std::filesystem::file_size(path));
    std::ifstream(path, std::ios::binary)
        .read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return b;
}

class AviWriterTest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(path); }
    // The process id keeps parallel test processes apart; tests in one process share the name,
    // which TearDown frees after each.
    std::string path = testing::TempDir() + "avi_writer_" + std::to_string(::getpid()) + ".avi";
};

TEST_F(AviWriterTest, SmallFileHasOneRiffWithIdx1AndKeepsJunkRoom) {
    const Bytes format(40, 7);
    {
        AviWriter w(path);
        const int s = w.CreateStream(VideoInfo());
        ASSERT_EQ(s, 0);
        ASSERT_EQ(w.SetFormat(s, format), AviStatus::Ok);
        for (std::uint32_t i = 0; i < 3; ++i)
            ASSERT_EQ(w.Write(s, i, 1, Bytes(12, static_cast<std::uint8_t>(i)), AVIIF_KEYFRAME),
                      AviStatus::Ok);
        EXPECT_EQ(w.Close(), AviStatus::Ok);
        EXPECT_EQ(w.RiffCount(), 1);
    }
    const Bytes file = ReadFile(path);
    // The samples hold only bytes 0 to 2 and the format only 7s, so a tag found here could not be
    // payload.
    EXPECT_EQ(std::search(file.begin(), file.end(), "AVIX", "AVIX" + 4), file.end());
    EXPECT_EQ(std::search(file.begin(), file.end(), "indx", "indx" + 4), file.end());
    EXPECT_EQ(LoadLe32(file.data() + 4), file.size() - 8); // the RIFF covers the file

    AviReader r(path);
    ASSERT_TRUE(r.IsOpen()) << r.ErrorText();
    AviStreamInfo info;
    ASSERT_EQ(r.Info(0, info), AviStatus::Ok);
    EXPECT_EQ(info.handler, kFccDibHandler);
    EXPECT_EQ(info.rate, 15u);
    EXPECT_EQ(info.scale, 1u);
    EXPECT_EQ(info.length, 3u);
    Bytes stored(64);
    // Goes in as the room in stored and comes back as the format's own length, 40 bytes.
    std::uint32_t size = 64;
    ASSERT_EQ(r.ReadFormat(0, stored.data(), size), AviStatus::Ok);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + size), format);
    // idx1: every frame a key frame, offsets from the movi form type.
    const auto idx1 = std::search(file.begin(), file.end(), "idx1", "idx1" + 4) - file.begin();
    ASSERT_EQ(LoadLe32(file.data() + idx1 + 4), 3 * kIdx1EntryBytes);
    for (int i = 0; i < 3; ++i) {
        const std::uint8_t* e = file.data() + idx1 + 8 + i * kIdx1EntryBytes;
        EXPECT_EQ(LoadLe32(e), mmioFOURCC('0', '0', 'd', 'b'));
        EXPECT_EQ(LoadLe32(e + 4), AVIIF_KEYFRAME);
        EXPECT_EQ(LoadLe32(e + 12), 12u);
    }
}

TEST_F(AviWriterTest, SamplesGoInOrderAndStreamsComeFirst) {
    AviWriter w(path);
    const int s = w.CreateStream(VideoInfo());
    EXPECT_EQ(w.Write(s, 1, 1, Bytes(4), AVIIF_KEYFRAME), AviStatus::BadCall);
    EXPECT_EQ(w.ErrorText(), "sample 1 written at position 0: samples go in order");
    EXPECT_EQ(w.Write(s, 0, 1, Bytes(4), AVIIF_KEYFRAME), AviStatus::Ok);
    // The accepted sample has fixed the streams and their formats. The position is now 1, so
    // sample 0 is refused as a repeat just as sample 1 was for skipping ahead.
    EXPECT_EQ(w.CreateStream(VideoInfo()), -1);
    EXPECT_EQ(w.SetFormat(s, Bytes(40)), AviStatus::BadCall);
    EXPECT_EQ(w.Write(s, 0, 1, Bytes(4), AVIIF_KEYFRAME), AviStatus::BadCall);
    // Refused calls leave a sound file.
    EXPECT_EQ(w.Close(), AviStatus::Ok);
    AviReader r(path);
    ASSERT_TRUE(r.IsOpen());
    EXPECT_EQ(r.Chunks(0)->size(), 1u);
}

TEST_F(AviWriterTest, FailedWritesAreReportedNotHidden) {
    {
        // More RIFFs than the header keeps room for: the file cannot stay valid.
        AviWriter w(path, {.riffLimit = 2048, .superIndexEntries = 2});
        const int s = w.CreateStream(VideoInfo());
        AviStatus last = AviStatus::Ok;
        // Twenty samples of 1000 bytes cannot fit into 2 RIFFs of 2048 bytes. The loop stops at
        // the first failure, so the error text below belongs to that write.
        for (std::uint32_t i = 0; i < 20 && last == AviStatus::Ok; ++i)
            last = w.Write(s, i, 1, Bytes(1000), AVIIF_KEYFRAME);
        EXPECT_EQ(last, AviStatus::WriteFailed);
        EXPECT_EQ(w.ErrorText(), "the file grows past the room kept for its index");
        EXPECT_EQ(w.Close(), AviStatus::WriteFailed);
    }
    {
        // Declared before the writer so that it outlives it and still holds at the close. Creating
        // the empty file succeeds, since the limit only stops data from being written.
        const FileSizeLimit limit(0);
        AviWriter full(path);
        ASSERT_TRUE(full.IsOpen());
        const int s = full.CreateStream(VideoInfo());
        // Buffered writes may seem to succeed; the close flushes them and must fail.
        for (std::uint32_t i = 0; i < 4; ++i)
            full.Write(s, i, 1, Bytes(1000), AVIIF_KEYFRAME);
        EXPECT_EQ(full.Close(), AviStatus::WriteFailed);
    }
    EXPECT_EQ(AviWriter(testing::TempDir() + "no/such/dir/x.avi").Status(), AviStatus::CannotOpen);
}

} // namespace
