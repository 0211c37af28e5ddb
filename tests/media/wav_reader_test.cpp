/*
 * Builds WAV files in memory, writes them to a temporary directory and opens them with CWavReader
 * to check the header values, the sound bytes, the block sizes and the exact warning texts. A test
 * puts chunks together with PutChunk, Format and Samples, wraps them with Riff, saves them with
 * Write, and mostly drains the reader through ReadAll. The fixture catches warnings for the whole
 * test, so a test that opens several files in a loop clears them before each open.
 */
#include "media/wav_reader.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "byte_builder.h"
#include "platform/riff_bytes.h"
#include "temp_dir.h"
#include "warning_capture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using test_bytes::Put16;
using test_bytes::Put32;
using test_bytes::PutId;

// A chunk with its pad byte; declaredSize overrides the size word when given.
void PutChunk(Bytes& b, const char* id, const Bytes& body, std::int64_t declaredSize = -1) {
    PutId(b, id);
    // declaredSize is 64 bits wide so that a claimed size of 0xFFFFFFFF stays positive and is not
    // taken for the default of -1.
    Put32(b, declaredSize < 0 ? static_cast<std::uint32_t>(body.size())
                              : static_cast<std::uint32_t>(declaredSize));
    b.insert(b.end(), body.begin(), body.end());
    // The pad follows the real body, not the declared size, and the size word leaves it out: a
    // 5-byte body gets the size word 5 and takes 6 bytes.
    if (body.size() & 1)
        b.push_back(0);
}

// A format record of 16 bytes, then cut or lengthened to size. For 44100 Hz, 2 channels and 16
// bits it holds 176400 bytes per second and 4 bytes per sample block.
Bytes Format(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
             std::size_t size = 16) {
    Bytes f;
    Put16(f, tag);
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, rate * channels * bits / 8);
    Put16(f, static_cast<std::uint16_t>(channels * bits / 8));
    Put16(f, bits);
    // A size below 16 drops the last fields: 14 loses the bit count, 12 the block size as well. A
    // larger size adds zero bytes.
    f.resize(size, 0);
    return f;
}

// The bytes run 1, 8, 15 and so on, modulo 256, so that neighbours differ and a read that starts a
// few bytes off does not compare equal.
Bytes Samples(std::size_t n) {
    Bytes s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return s;
}

Bytes Riff(const Bytes& chunks) {
    Bytes b;
    PutId(b, "RIFF");
    // The RIFF size counts the 4 bytes of "WAVE" and the chunks, but not the 8 bytes of the id and
    // the size word itself.
    Put32(b, static_cast<std::uint32_t>(chunks.size() + 4));
    PutId(b, "WAVE");
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

// Members are built in the order they are declared: the warning handler is in place first, and
// path can use dir because dir stands before it.
class WavReader : public ::testing::Test {
protected:
    void Write(const Bytes& b) { dir.Write("sound.wav", b); }
    // Everything the reader hands out, block by block.
    Bytes ReadAll(CWavReader& wav, std::vector<std::uint32_t>* blocks = nullptr) {
        // Reads until ReadAudio returns false. Each block is copied out before the next call,
        // since the same buffer is passed again; a successful read must bring at least one byte,
        // and the count must be 0 after the last call.
        Bytes all;
        CDynArray buffer;
        std::uint32_t bytes = 0;
        while (wav.ReadAudio(buffer, bytes)) {
            EXPECT_GT(bytes, 0u);
            all.insert(all.end(), buffer.Data(), buffer.Data() + bytes);
            if (blocks)
                blocks->push_back(bytes);
        }
        EXPECT_EQ(bytes, 0u);
        return all;
    }
    WarningCapture warnings;
    TempDir dir{"wav_reader"};
    std::string path = dir / "sound.wav";
};

TEST_F(WavReader, OpensStereo44100AndSplitsDataIntoBlocks) {
    Bytes chunks;
    PutChunk(chunks, "fmt ", Format(1, 2, 44100, 16));
    const Bytes data = Samples(20000);
    PutChunk(chunks, "data", data);
    Write(Riff(chunks));

    CWavReader wav(path.c_str(), MMIO_ALLOCBUF);
    ASSERT_FALSE(wav.IsBad());
    EXPECT_TRUE(warnings.Texts().empty());
    EXPECT_EQ(wav.GetChannels(), 2);
    EXPECT_EQ(wav.GetSampleRate(), 44100u);
    EXPECT_EQ(wav.GetBitsPerSample(), 16);
    EXPECT_EQ(wav.GetAudioBytes(), 20000u);
    std::vector<std::uint32_t> blocks;
    EXPECT_EQ(ReadAll(wav, &blocks), data);
    // Two full blocks of 8192 leave 20000 - 16384 = 3616 bytes for the last one.
    EXPECT_EQ(blocks, (std::vector<std::uint32_t>{8192, 8192, 3616}));
    EXPECT_EQ(wav.GetAudioBytesRead(), 20000u);
}

// Chunks around "data" (odd-sized ones with their pad byte among them) are walked
// over, and the sound ends with the data chunk, not with the file.
TEST_F(WavReader, SoundIsExactlyTheDataChunk) {
    Bytes chunks;
    // Five bytes and a pad: a reader that stepped over 5 instead of 6 would look for the next
    // chunk one byte too early.
    PutChunk(chunks, "LIST", Samples(5));
    PutChunk(chunks, "fmt ", Format(1, 1, 22050, 16, 18));
    PutChunk(chunks, "JUNK", Samples(3));
    // An odd length again, so neither the pad byte after the sound nor the "cue " chunk behind it
    // may turn up in what is read.
    const Bytes data = Samples(9001);
    PutChunk(chunks, "data", data);
    PutChunk(chunks, "cue ", Samples(700));
    Write(Riff(chunks));

    CWavReader wav(path.c_str(), MMIO_ALLOCBUF);
    ASSERT_FALSE(wav.IsBad());
    EXPECT_EQ(wav.GetChannels(), 1);
    EXPECT_EQ(wav.GetSampleRate(), 22050u);
    EXPECT_EQ(wav.GetAudioBytes(), 9001u);
    EXPECT_EQ(ReadAll(wav), data);
    EXPECT_EQ(wav.GetAudioBytesRead(), 9001u);
}

// A data chunk that claims more than the file holds: the file was cut short. The
// reading ends with the file, but the sound's size stays the claimed one, so that a
// job sees the loss. A size of all ones (a file written as a stream) is no claim: the
// sound is the rest of the file.
TEST_F(WavReader, DataChunkClaimingMoreThanTheFileIsCutShortUnlessItsSizeIsUnknown) {
    const Bytes data = Samples(1000);
    for (const std::uint32_t claimed : {0x7FFFFFF0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(claimed);
        Bytes chunks;
        PutChunk(chunks, "fmt ", Format(1, 2, 44100, 16));
        PutChunk(chunks, "data", data, claimed);
        Bytes riff = Riff(chunks);
        // The RIFF size at offset 4 is made all ones too, as for a file whose final length was not
        // known when its header was written. In the other case the RIFF size stays true and the
        // data chunk alone claims too much.
        if (claimed == 0xFFFFFFFFu)
            StoreLe32(riff.data() + 4, claimed);
        Write(riff);

        CWavReader wav(path.c_str(), MMIO_ALLOCBUF);
        ASSERT_FALSE(wav.IsBad());
        // For 0x7FFFFFF0 the claimed size is reported although 1000 bytes can be read; for all
        // ones the reported size is the 1000 bytes present.
        EXPECT_EQ(wav.GetAudioBytes(), claimed == 0xFFFFFFFFu ? 1000u : claimed);
        EXPECT_EQ(ReadAll(wav), data);
        EXPECT_EQ(wav.GetAudioBytesRead(), 1000u);
    }
}

// Header values no real file has are refused, naming the file.
TEST_F(WavReader, ChannelCountsAndRatesNoSoundHasAreRefused) {
    struct Case {
        std::uint16_t channels;
        std::uint32_t rate;
        std::string text;
    };
    // The tag and the bit count are valid in each case, so the refusal can come from the channel
    // count or the rate alone.
    const Case cases[] = {
        {0, 44100, "0 sound channels; only mono and stereo sound can be converted"},
        {3, 44100, "3 sound channels; only mono and stereo sound can be converted"},
        {2, 0, "a sample rate of 0 Hz cannot be converted (1000 to 768000 Hz)"},
        {1, 4000000000u, "a sample rate of 4000000000 Hz cannot be converted (1000 to 768000 Hz)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Bytes chunks;
        PutChunk(chunks, "fmt ", Format(1, c.channels, c.rate, 16));
        PutChunk(chunks, "data", Samples(400));
        Write(Riff(chunks));
        // The capture lasts for the whole test, so without this the second case would also find
        // the text of the first.
        warnings.Clear();
        CWavReader wav(path.c_str(), MMIO_ALLOCBUF);
        EXPECT_TRUE(wav.IsBad());
        EXPECT_EQ(warnings.Texts(), std::vector<std::string>{"\"" + path + "\": " + c.text});
    }
}

TEST_F(WavReader, ExtensibleFormatIsReadByItsFirst18Bytes) {
    Bytes chunks;
    // The tag is plain PCM here, and the 24 bytes beyond the usual 16 do not get in the way.
    PutChunk(chunks, "fmt ", Format(1, 2, 37800, 16, 40));
    PutChunk(chunks, "data", Samples(4));
    Write(Riff(chunks));
    CWavReader pcm(path.c_str(), MMIO_ALLOCBUF);
    EXPECT_FALSE(pcm.IsBad());
    EXPECT_EQ(pcm.GetSampleRate(), 37800u);

    chunks.clear();
    // The same record with the tag 0xFFFE is refused by its tag, although it too describes 16-bit
    // stereo.
    PutChunk(chunks, "fmt ", Format(0xFFFE, 2, 37800, 16, 40));
    PutChunk(chunks, "data", Samples(4));
    Write(Riff(chunks));
    CWavReader extensible(path.c_str(), MMIO_ALLOCBUF);
    EXPECT_TRUE(extensible.IsBad());
    // The list was not cleared in between, so a single text also shows that the first open gave no
    // warning.
    EXPECT_EQ(warnings.Texts(), std::vector<std::string>{"Not PCM Audio"});
}

// One damaged or unsupported file, with the single warning its opening must give.
struct RefusedCase {
    const char* what;
    Bytes file;
    std::string warning; // "%s" stands for the path
};

std::vector<RefusedCase> RefusedCases() {
    std::vector<RefusedCase> cases;
    // Builds a file around the given format record; data = false leaves the data chunk out.
    auto withFormat = [](const Bytes& format, bool data = true) {
        Bytes chunks;
        PutChunk(chunks, "fmt ", format);
        if (data)
            PutChunk(chunks, "data", Samples(64));
        return Riff(chunks);
    };
    cases.push_back({"8-bit", withFormat(Format(1, 1, 11025, 8)),
                     "The samples of this data is 8 bits long.\nThey need to be 16 bits long."});
    cases.push_back({"not PCM", withFormat(Format(2, 2, 44100, 4)), "Not PCM Audio"});
    cases.push_back(
        {"fmt too small", withFormat(Format(1, 2, 44100, 16, 12)), "Invalid WAVEFORMAT size"});
    cases.push_back({"fmt without bits", withFormat(Format(1, 2, 44100, 16, 14)),
                     "The sample length of this data is not given.\nIt needs to be 16 bits."});
    cases.push_back(
        {"no data", withFormat(Format(1, 2, 44100, 16), false), "Cannot find \"data\" chunk"});
    Bytes noFmt;
    PutChunk(noFmt, "data", Samples(64));
    cases.push_back({"no fmt", Riff(noFmt), "Cannot find \"fmt\" chunk"});
    Bytes avi = Riff(noFmt);
    // The form type stands at offset 8, behind "RIFF" and the size word.
    std::copy_n("AVI ", 4, avi.begin() + 8);
    cases.push_back({"other form", avi, "\"%s\" is not a wave file"});
    Bytes truncated = withFormat(Format(1, 2, 44100, 16));
    // 12 bytes of RIFF header, 8 of chunk header and 10 of the 16 format bytes remain, while the
    // size word still says 16.
    truncated.resize(12 + 8 + 10); // inside the format record
    cases.push_back({"cut in fmt", truncated, "Invalid WAVEFORMAT size"});
    cases.push_back({"empty file", Bytes{}, "\"%s\" is not a wave file"});
    return cases;
}

TEST_F(WavReader, RefusesWithItsMessage) {
    for (const RefusedCase& c : RefusedCases()) {
        SCOPED_TRACE(c.what);
        warnings.Clear();
        Write(c.file);
        CWavReader wav(path.c_str(), MMIO_ALLOCBUF);
        EXPECT_TRUE(wav.IsBad());
        std::string expected = c.warning;
        // The path is known only at run time, so it is put in here; texts without the mark are
        // compared as they stand.
        if (const auto at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2, path);
        EXPECT_EQ(warnings.Texts(), std::vector<std::string>{expected});
        CDynArray buffer;
        // Starts at 1 so that the check below shows ReadAudio setting the count to 0 on a reader
        // that failed to open.
        std::uint32_t bytes = 1;
        EXPECT_FALSE(wav.ReadAudio(buffer, bytes));
        EXPECT_EQ(bytes, 0u);
    }
}

TEST_F(WavReader, MissingFileCannotBeOpened) {
    // Nothing was written in this test, so the path names no file.
    CWavReader wav(path.c_str(), MMIO_ALLOCBUF);
    EXPECT_TRUE(wav.IsBad());
    EXPECT_EQ(warnings.Texts(), std::vector<std::string>{"Cannot open \"" + path + "\""});
}

} // namespace
