/*
 * Tests the buffered mmio file calls, from plain reads, writes and seeks up to walking and
 * building RIFF chunks. The fixture gives each test its own directory and writes or reads the file
 * by plain streams, so that one side of each comparison does not depend on mmio. Many sizes are
 * chosen around kBuffer, because crossing the buffer's end, flushing it and seeking behind it are
 * separate cases. Chunk calls share one file position, which a failed search must put back and an
 * ascend must move to the chunk's padded end.
 */
#include "platform/file_size_limit.h"
#include "platform/mmio.h"

#include "media/warning_capture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <numeric>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
// Must match the buffer size inside mmio: the failure tests count on which write fills it, and the
// seek tests on where it ends.
constexpr std::int64_t kBuffer = 256 * 1024;

class Mmio : public ::testing::Test {
protected:
    void SetUp() override {
        dir =
            std::filesystem::path(testing::TempDir()) /
            (std::string("mmio_") + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = (dir / "file.bin").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void WriteRaw(const Bytes& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    Bytes ReadRaw() {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // i * 7 alone repeats every 256 bytes, and kBuffer is a multiple of 256, so data read one
    // buffer too far would look right. The i / 251 term breaks that: byte 0 is 0, while byte
    // 262144 is 1044 cut to its low byte, 20.
    static Bytes Pattern(std::size_t n) {
        Bytes b(n);
        for (std::size_t i = 0; i < n; ++i)
            b[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
        return b;
    }

    std::filesystem::path dir;
    std::string path;
};

// Lowest byte first, as RIFF stores its sizes: 100 becomes 64 00 00 00 in hex.
void Le32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Takes exactly four characters and no terminator, so shorter ids must be filled with spaces, as
// in "fmt ".
void Id(Bytes& b, const char* id) {
    b.insert(b.end(), id, id + 4);
}
// The size is passed apart from the data so that a test can write one that lies. No pad byte is
// added; callers append it after odd data where they want it.
void Chunk(Bytes& b, const char* id, std::uint32_t size, const Bytes& data) {
    Id(b, id);
    Le32(b, size);
    b.insert(b.end(), data.begin(), data.end());
}

TEST_F(Mmio, WritesAndReadsBackAcrossTheBufferBoundary) {
    const Bytes data = Pattern(3 * kBuffer + 12345);
    HMMIO out = mmioOpen(path, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    ASSERT_NE(out, nullptr);
    // Small writes, one larger than the buffer, then small ones again.
    std::size_t at = 0;
    // The first two writes leave 71000 bytes pending, so the third passes 262144 and crosses the
    // buffer's end. The 300000 bytes are more than one buffer can hold.
    for (std::size_t step : {1000u, 70000u, 200000u, 300000u, 5u, 100000u}) {
        ASSERT_EQ(mmioWrite(out, data.data() + at, static_cast<std::int64_t>(step)),
                  static_cast<std::int64_t>(step));
        at += step;
    }
    ASSERT_EQ(mmioWrite(out, data.data() + at, static_cast<std::int64_t>(data.size() - at)),
              static_cast<std::int64_t>(data.size() - at));
    EXPECT_EQ(mmioClose(out), MMSYSERR_NOERROR);
    EXPECT_EQ(ReadRaw(), data);

    HMMIO in = mmioOpen(path, MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_NE(in, nullptr);
    Bytes back(data.size());
    at = 0;
    // 3 + 262141 ends exactly at the buffer's end, so the next read has to start on a fresh
    // buffer.
    for (std::size_t step : {3u, 262141u, 10u, 300000u, 1u}) {
        ASSERT_EQ(mmioRead(in, back.data() + at, static_cast<std::int64_t>(step)),
                  static_cast<std::int64_t>(step));
        at += step;
    }
    // 562155 of the 798777 bytes are read by now, so this asks for more than is left and must
    // return just the remaining 236622.
    EXPECT_EQ(mmioRead(in, back.data() + at, static_cast<std::int64_t>(data.size())),
              static_cast<std::int64_t>(data.size() - at));
    EXPECT_EQ(back, data);

    // Seeks straddling the buffer's end, backwards inside it and relative ones.
    std::uint8_t piece[16];
    // The 16 bytes read at kBuffer - 3 and at 2 * kBuffer - 8 lie on both sides of a buffer
    // boundary. The order matters too: kBuffer - 1 comes last and sets up the relative seek below.
    for (std::int64_t pos :
         {kBuffer - 3, std::int64_t{5}, kBuffer + 1, 2 * kBuffer - 8, kBuffer - 1}) {
        ASSERT_EQ(mmioSeek(in, pos, SEEK_FROM_START), pos);
        ASSERT_EQ(mmioRead(in, piece, 16), 16);
        EXPECT_EQ(Bytes(piece, piece + 16), Bytes(data.begin() + pos, data.begin() + pos + 16))
            << pos;
    }
    // The last read ended at kBuffer - 1 + 16 = kBuffer + 15, and 20 back from there is kBuffer -
    // 5.
    EXPECT_EQ(mmioSeek(in, -20, SEEK_FROM_CURRENT), kBuffer - 5);
    ASSERT_EQ(mmioRead(in, piece, 4), 4);
    EXPECT_EQ(piece[0], data[kBuffer - 5]);
    mmioClose(in);
}

TEST_F(Mmio, ShortReadsAtTheEnd) {
    WriteRaw(Pattern(10));
    HMMIO in = mmioOpen(path, MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_NE(in, nullptr);
    std::uint8_t buf[32];
    EXPECT_EQ(mmioRead(in, buf, 4), 4);
    // Only 6 of the 10 bytes are left. A short count marks the end of the file, and further reads
    // give 0 rather than an error.
    EXPECT_EQ(mmioRead(in, buf, 32), 6);
    EXPECT_EQ(mmioRead(in, buf, 32), 0);
    EXPECT_EQ(mmioRead(in, buf, 0), 0);
    // Past the end a seek works and reads find nothing.
    EXPECT_EQ(mmioSeek(in, 100, SEEK_FROM_START), 100);
    EXPECT_EQ(mmioRead(in, buf, 32), 0);
    // And a seek back finds the data again.
    EXPECT_EQ(mmioSeek(in, 8, SEEK_FROM_START), 8);
    EXPECT_EQ(mmioRead(in, buf, 32), 2);
    EXPECT_EQ(buf[1], Pattern(10)[9]);
    mmioClose(in);
}

TEST_F(Mmio, SeekRefusesNegativeTargetsAndUnknownOrigins) {
    WriteRaw(Pattern(10));
    HMMIO in = mmioOpen(path, MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(mmioSeek(in, -1, SEEK_FROM_START), -1);
    EXPECT_EQ(mmioSeek(in, 4, SEEK_FROM_START), 4);
    // The target would be 4 - 5 = -1. A refused seek leaves the position at 4, which the next line
    // shows by reaching 6.
    EXPECT_EQ(mmioSeek(in, -5, SEEK_FROM_CURRENT), -1);
    EXPECT_EQ(mmioSeek(in, 2, SEEK_FROM_CURRENT), 6);
    EXPECT_EQ(mmioSeek(in, -3, SEEK_FROM_END), 7);
    // The position is 7, so the sum would overflow 64 bits; it has to be refused before it can
    // wrap to a negative value.
    EXPECT_EQ(mmioSeek(in, INT64_MAX, SEEK_FROM_CURRENT), -1);
    EXPECT_EQ(mmioSeek(in, 0, 7), -1);
    mmioClose(in);
}

TEST_F(Mmio, OpenFailuresGiveNoHandle) {
    EXPECT_EQ(mmioOpen((dir / "missing").string(), MMIO_READ | MMIO_ALLOCBUF), nullptr);
    EXPECT_EQ(mmioOpen(dir.string(), MMIO_READ | MMIO_ALLOCBUF), nullptr);
    EXPECT_EQ(mmioOpen((dir / "no" / "such").string(), MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF),
              nullptr);
    // A null handle makes a read fail with -1, but closing it counts as success, so callers may
    // close after a failed open.
    EXPECT_EQ(mmioRead(nullptr, nullptr, 4), -1);
    EXPECT_EQ(mmioClose(nullptr), MMSYSERR_NOERROR);
    // Writing: no FIFO waited on, no directory or device taken for a file.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    // Opening a FIFO only for writing normally blocks until a reader comes, so a missing check
    // would show as a hanging test. /dev/null would accept every write and lose the data.
    for (const std::string& other :
         {(dir / "fifo").string(), dir.string(), std::string("/dev/null")})
        for (const std::uint32_t flags : {MMIO_CREATE | MMIO_WRITE, MMIO_WRITE, MMIO_READWRITE})
            EXPECT_EQ(mmioOpen(other, flags | MMIO_ALLOCBUF), nullptr) << other << " " << flags;
    // The refused opens, with MMIO_CREATE among them, must not have replaced the FIFO by a regular
    // file.
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
}

TEST_F(Mmio, CreatingReplacesAnExistingFile) {
    WriteRaw(Pattern(1000));
    HMMIO out = mmioOpen(path, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(mmioWrite(out, "abc", 3), 3);
    EXPECT_EQ(mmioClose(out), MMSYSERR_NOERROR);
    // Without truncation the old bytes from 3 to 999 would still follow.
    EXPECT_EQ(ReadRaw(), (Bytes{'a', 'b', 'c'}));
}

TEST_F(Mmio, OverwritesInsideAndBehindPendingWrites) {
    HMMIO out = mmioOpen(path, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    ASSERT_NE(out, nullptr);
    const Bytes data = Pattern(kBuffer + 100);
    ASSERT_EQ(mmioWrite(out, data.data(), 1000), 1000);
    // The first 1000 bytes are still pending here, so this overwrite has to change the buffer and
    // not lose what stands behind it.
    mmioSeek(out, 10, SEEK_FROM_START);
    ASSERT_EQ(mmioWrite(out, "XY", 2), 2);
    // Goes back to the end of the data; without it the next write would start at 12, right after
    // "XY". That write brings the total to kBuffer + 100, which no longer fits in one buffer.
    mmioSeek(out, 1000, SEEK_FROM_START);
    ASSERT_EQ(mmioWrite(out, data.data() + 1000, static_cast<std::int64_t>(data.size() - 1000)),
              static_cast<std::int64_t>(data.size() - 1000));
    // Far behind what is buffered now: flushes and rewrites on disk.
    mmioSeek(out, 20, SEEK_FROM_START);
    ASSERT_EQ(mmioWrite(out, "Z", 1), 1);
    EXPECT_EQ(mmioClose(out), MMSYSERR_NOERROR);
    Bytes expected = data;
    expected[10] = 'X';
    expected[11] = 'Y';
    expected[20] = 'Z';
    EXPECT_EQ(ReadRaw(), expected);
}

TEST_F(Mmio, WriteFailuresAreReported) {
    // Holds for the whole test, so each handle below is also closed under it. Opening still works
    // because creating an empty file writes no data.
    const FileSizeLimit full(0);
    const Bytes data(kBuffer + 10, 0x55);
    {
        // A buffered write is only known to fail when it is flushed: at the close.
        HMMIO out = mmioOpen(path, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(mmioWrite(out, data.data(), 100), 100);
        EXPECT_FALSE(out->WriteFailed());
        EXPECT_EQ(mmioClose(out), MMIOERR_CANNOTWRITE);
    }
    {
        // A write too large for the buffer fails at once.
        HMMIO out = mmioOpen(path, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
        ASSERT_NE(out, nullptr);
        // Less than asked covers both a partial count and an error value; the handle's own flag
        // then tells that it was a failure.
        EXPECT_LT(mmioWrite(out, data.data(), static_cast<std::int64_t>(data.size())),
                  static_cast<std::int64_t>(data.size()));
        EXPECT_TRUE(out->WriteFailed());
        EXPECT_EQ(mmioClose(out), MMIOERR_CANNOTWRITE);
    }
    {
        // Small writes fail once they fill the buffer.
        HMMIO out = mmioOpen(path, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
        ASSERT_NE(out, nullptr);
        std::int64_t shortAt = -1;
        // 200 writes of 2048 bytes are 409600, more than the buffer holds, so a failure must show
        // before the loop ends. It stops at the first one, and -1 would mean that none failed.
        for (int i = 0; i < 200 && shortAt < 0; ++i)
            if (mmioWrite(out, data.data(), 2048) != 2048)
                shortAt = i;
        // Writes 0 to 127 fill the buffer exactly, 128 * 2048 = 262144. Write 128 finds no room
        // and forces the flush that fails.
        EXPECT_EQ(shortAt, kBuffer / 2048);
        EXPECT_EQ(mmioClose(out), MMIOERR_CANNOTWRITE);
    }
}

TEST_F(Mmio, CheckedWriteReportsAShortWrite) {
    // Has to exist before the write, since the warning is raised during the call.
    WarningCapture warnings;
    const FileSizeLimit full(0);
    HMMIO out = mmioOpen(path, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    ASSERT_NE(out, nullptr);
    const Bytes big(300000, 1); // passes the buffer: written at once
    EXPECT_EQ(CheckedMmioWrite(out, big.data(), static_cast<long>(big.size())), 0);
    mmioClose(out);
    ASSERT_FALSE(warnings.Texts().empty());
    EXPECT_EQ(warnings.Texts()[0], "Write error: Couldn't write 300000 bytes(0).");
}

// RIFF 'WAVE' with "fmt " (16 bytes), an odd-sized "LIST" chunk and "data" (3 bytes,
// padded), as a WAV writer lays it out.
Bytes WavShaped() {
    // PCM, one channel, 44100 samples a second (AC44 in hex), 88200 bytes a second, 2 bytes per
    // sample frame, 16 bits.
    Bytes fmt = {1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0};
    Bytes body;
    Id(body, "WAVE");
    Chunk(body, "fmt ", 16, fmt);
    Bytes list;
    Id(list, "INFO");
    list.push_back('x');
    // The size 5 counts "INFO" and the 'x' but not the pad byte, which readers must add
    // themselves.
    Chunk(body, "LIST", 5, list);
    body.push_back(0); // pad
    Chunk(body, "data", 3, {0x11, 0x22, 0x33});
    body.push_back(0); // pad
    Bytes file;
    // The RIFF's size does include its children's headers and pad bytes: 4 + 24 + 14 + 12 = 54,
    // for a file of 62 bytes.
    Chunk(file, "RIFF", static_cast<std::uint32_t>(body.size()), body);
    return file;
}

TEST_F(Mmio, DescendsAndAscendsThroughAWavShapedFile) {
    WriteRaw(WavShaped());
    HMMIO in = mmioOpen(path, MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_NE(in, nullptr);
    MMCKINFO riff;
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    // The form type to look for goes in through fccType; the id, size and data offset come back.
    // The data starts at 8, with the form type as its first 4 bytes, and the position is left
    // behind that, at 12.
    ASSERT_EQ(mmioDescend(in, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    EXPECT_EQ(riff.ckid, mmioFOURCC('R', 'I', 'F', 'F'));
    EXPECT_EQ(riff.cksize, WavShaped().size() - 8);
    EXPECT_EQ(riff.dwDataOffset, 8u);
    EXPECT_EQ(mmioSeek(in, 0, SEEK_FROM_CURRENT), 12);

    MMCKINFO fmt;
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    ASSERT_EQ(mmioDescend(in, &fmt, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    EXPECT_EQ(fmt.cksize, 16u);
    std::uint8_t head[4];
    ASSERT_EQ(mmioRead(in, head, 4), 4);
    EXPECT_EQ(head[2], 1); // channels
    // Ascending goes by the chunk's size, not by what was read: only 4 of the 16 bytes were, yet
    // the position becomes 20 + 16 = 36.
    ASSERT_EQ(mmioAscend(in, &fmt, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioSeek(in, 0, SEEK_FROM_CURRENT), 36);

    // "data" lies behind the odd-sized LIST chunk and its pad byte.
    MMCKINFO data;
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    // The search starts at the current position, 36. LIST holds its data from 44 to 49, the pad
    // byte moves that on to 50, and there "data" begins. Without the pad step each later header
    // would be read one byte off.
    ASSERT_EQ(mmioDescend(in, &data, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    EXPECT_EQ(data.cksize, 3u);
    std::uint8_t samples[8];
    EXPECT_EQ(mmioRead(in, samples, 3), 3);
    EXPECT_EQ(samples[2], 0x33);
    // 58 + 3 = 61 is odd, so the ascend also steps over the pad byte, to 62.
    ASSERT_EQ(mmioAscend(in, &data, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioSeek(in, 0, SEEK_FROM_CURRENT), static_cast<std::int64_t>(WavShaped().size()));

    // No further "data", and the file stands where the search began.
    MMCKINFO again;
    again.ckid = data.ckid;
    EXPECT_EQ(mmioDescend(in, &again, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
    EXPECT_EQ(mmioSeek(in, 0, SEEK_FROM_CURRENT), static_cast<std::int64_t>(WavShaped().size()));

    // A RIFF of another form type is not found.
    mmioSeek(in, 0, SEEK_FROM_START);
    MMCKINFO avi;
    avi.fccType = mmioFOURCC('A', 'V', 'I', ' ');
    EXPECT_EQ(mmioDescend(in, &avi, nullptr, MMIO_FINDRIFF), MMIOERR_CHUNKNOTFOUND);
    EXPECT_EQ(mmioSeek(in, 0, SEEK_FROM_CURRENT), 0);
    mmioClose(in);
}

// Builds the file of WavShaped through the chunk calls and compares all bytes. The sizes are not
// known when the headers are written, so each mmioAscend has to fill in its chunk's size and add
// the pad byte after odd data.
TEST_F(Mmio, CreateChunkAndAscendWriteTheSameLayout) {
    HMMIO out = mmioOpen(path, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    ASSERT_NE(out, nullptr);
    MMCKINFO riff;
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioCreateChunk(out, &riff, MMIO_CREATERIFF), MMSYSERR_NOERROR);
    MMCKINFO ck;
    ck.ckid = mmioFOURCC('f', 'm', 't', ' ');
    ASSERT_EQ(mmioCreateChunk(out, &ck, 0), MMSYSERR_NOERROR);
    const Bytes fmt = {1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0};
    mmioWrite(out, fmt.data(), 16);
    ASSERT_EQ(mmioAscend(out, &ck, 0), MMSYSERR_NOERROR);
    MMCKINFO list;
    list.fccType = mmioFOURCC('I', 'N', 'F', 'O');
    ASSERT_EQ(mmioCreateChunk(out, &list, MMIO_CREATELIST), MMSYSERR_NOERROR);
    mmioWrite(out, "x", 1);
    ASSERT_EQ(mmioAscend(out, &list, 0), MMSYSERR_NOERROR);
    // Four bytes of "INFO" and the 'x'; the pad byte written after them is left out.
    EXPECT_EQ(list.cksize, 5u);
    MMCKINFO data;
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(mmioCreateChunk(out, &data, 0), MMSYSERR_NOERROR);
    const std::uint8_t samples[] = {0x11, 0x22, 0x33};
    mmioWrite(out, samples, 3);
    ASSERT_EQ(mmioAscend(out, &data, 0), MMSYSERR_NOERROR);
    // The RIFF must be closed last, because its size covers the chunks inside it with their
    // padding.
    ASSERT_EQ(mmioAscend(out, &riff, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioClose(out), MMSYSERR_NOERROR);
    EXPECT_EQ(ReadRaw(), WavShaped());
}

// Each case is a damaged or cut-off file in which a search for "data" must end without a match.
// What matters is that the search stops, stays within both the parent and the file, and puts the
// position back.
TEST_F(Mmio, BogusChunkSizesNeitherHangNorOverrun) {
    struct Case {
        const char* name;
        Bytes file;
        bool riffFound;
    };
    std::vector<Case> cases;
    {
        Bytes body;
        Id(body, "WAVE");
        // The data starts at 20, and 20 + 0xFFFFFFF0 wraps to 4 in 32 bits. A search adding up
        // offsets that way would jump back and could go round for ever; the real end lies far
        // behind the file, so the "data" after it is out of reach.
        Chunk(body, "junk", 0xFFFFFFF0u, {1, 2, 3, 4});
        Chunk(body, "data", 2, {9, 9});
        Bytes f;
        Chunk(f, "RIFF", static_cast<std::uint32_t>(body.size()), body);
        cases.push_back({"huge chunk before data", f, true});
    }
    {
        Bytes body;
        Id(body, "WAVE");
        Chunk(body, "fmt ", 2, {1, 2});
        Bytes f;
        // The parent claims to reach far beyond the 22 bytes of the file, so its end cannot be
        // what stops the search.
        Chunk(f, "RIFF", 0xFFFFFFFFu, body);
        cases.push_back({"RIFF larger than the file", f, true});
    }
    {
        Bytes f;
        Id(f, "RIFF");
        Le32(f, 100);
        Id(f, "WAVE");
        // Only 2 of the 8 header bytes are there, and they match the start of the id searched for.
        f.insert(f.end(), {'d', 'a'});
        cases.push_back({"file ends inside a chunk header", f, true});
    }
    {
        Bytes body;
        Id(body, "WAVE");
        // Skipping the chunk with its pad leads to 22, one past the file's 21 bytes.
        Chunk(body, "odd ", 1, {1}); // no pad byte: the file ends here
        Bytes f;
        Chunk(f, "RIFF", static_cast<std::uint32_t>(body.size()), body);
        cases.push_back({"odd chunk at the end without pad", f, true});
    }
    {
        Bytes f;
        Id(f, "RIFF");
        // A form type takes 4 bytes, so a RIFF of size 2 cannot hold one and is not accepted.
        Le32(f, 2);
        f.insert(f.end(), {'W', 'A'});
        cases.push_back({"RIFF too small for its form type", f, false});
    }
    {
        Bytes body;
        Id(body, "WAVE");
        // Empty chunks still take up their 8 header bytes; a search moving on by the size alone
        // would never get past them.
        Chunk(body, "fmt ", 0, {});
        Chunk(body, "zero", 0, {});
        Bytes f;
        // The size 4 + 16 ends the RIFF at 28, exactly where the well-formed "data" chunk starts,
        // so only the parent's limit keeps it from being found.
        Chunk(f, "RIFF", 4 + 16, body);
        Chunk(f, "data", 1, {7}); // behind the RIFF: not part of it
        cases.push_back({"data behind the parent's end", f, true});
    }
    for (const Case& c : cases) {
        WriteRaw(c.file);
        HMMIO in = mmioOpen(path, MMIO_READ | MMIO_ALLOCBUF);
        ASSERT_NE(in, nullptr);
        MMCKINFO riff;
        riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
        const std::uint32_t found = mmioDescend(in, &riff, nullptr, MMIO_FINDRIFF);
        EXPECT_EQ(found, c.riffFound ? MMSYSERR_NOERROR : MMIOERR_CHUNKNOTFOUND) << c.name;
        if (found == MMSYSERR_NOERROR) {
            const std::int64_t inside = mmioSeek(in, 0, SEEK_FROM_CURRENT);
            MMCKINFO data;
            data.ckid = mmioFOURCC('d', 'a', 't', 'a');
            EXPECT_EQ(mmioDescend(in, &data, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND)
                << c.name;
            EXPECT_EQ(mmioSeek(in, 0, SEEK_FROM_CURRENT), inside) << c.name;
            // Succeeds even if the claimed end lies past the file, as a seek to there does.
            EXPECT_EQ(mmioAscend(in, &riff, 0), MMSYSERR_NOERROR) << c.name;
            std::uint8_t byte;
            // After the ascend there may be a byte, as in the last case, or nothing, so the count
            // is only bounded from above.
            EXPECT_LE(mmioRead(in, &byte, 1), 1) << c.name;
        }
        mmioClose(in);
    }
}

} // namespace
