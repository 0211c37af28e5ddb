/*
 * Checks CAviFile as a reader and as a writer, mostly on tiny files whose expected bytes can be
 * worked out by hand. For reading, a Source and an optional Sound describe a file, WriteSource
 * stores it through AviWriter, and CAviFile then opens the same path; this allows depths and
 * damaged headers to be set up freely. For writing, CAviFile makes the file and AviReader or a
 * second CAviFile looks at the result. The fixture's warning capture is shared by all steps of a
 * test, so it is cleared wherever a later comparison must see new texts alone.
 */
#include "media/avi_file.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "media/temp_dir.h"
#include "media/warning_capture.h"
#include "platform/build_variant.h"
#include "platform/file_size_limit.h"
#include "platform/riff_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A video source as a file stores it: header fields, colour table, frames.
struct Source {
    // The defaults describe a 2 x 2 picture of 24 bits: 6 bytes a row, padded to 8, so 16 bytes a
    // frame. That is why many tests below pass Bytes(16) as their frame.
    std::uint16_t bits = 24;
    std::int32_t width = 2;
    std::int32_t height = 2; // negative: rows stored top row first
    std::uint32_t compression = 0;
    Bytes palette = {};           // 4 bytes an entry, behind the 40-byte header
    std::uint32_t formatSize = 0; // 0: header and palette
    std::vector<Bytes> frames = {};
};

// The format is kept as raw bytes so that odd sizes and tags can be stored. WriteSource reads the
// block size from offset 12, so it needs at least 14 bytes and a block size other than zero. Each
// chunk becomes one write.
struct Sound {
    Bytes format;
    std::vector<Bytes> chunks;
};

// Builds a PCM-style sound header at 22050 Hz. The size must be at least 16, as the fields fill
// that much; further bytes stay zero, so an 18-byte header ends in an extra size of 0.
Bytes WaveFormat(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits, std::size_t size) {
    Bytes f(size);
    StoreLe16(f.data(), tag);
    StoreLe16(f.data() + 2, channels);
    StoreLe32(f.data() + 4, 22050);
    // Multiplying before dividing keeps depths below one byte: 2 channels of 4 bits give 22050 x 2
    // x 4 / 8 = 22050 bytes a second, where 4 / 8 first would give 0.
    StoreLe32(f.data() + 8, 22050u * channels * bits / 8);
    StoreLe16(f.data() + 12, static_cast<std::uint16_t>(channels * bits / 8));
    StoreLe16(f.data() + 14, bits);
    return f;
}

// Stores the source as stream 0 and the sound, if there is one, as stream 1. The ASSERTs require a
// void function and leave only this function on failure; the calling test goes on.
void WriteSource(const std::string& path, const Source& src,
                 const std::optional<Sound>& sound = {}) {
    // The buffer starts zeroed, so the header fields not set below, such as the image size, are
    // stored as 0.
    Bytes format(40);
    StoreLe32(format.data(), 40);
    StoreLe32(format.data() + 4, static_cast<std::uint32_t>(src.width));
    // A top-down height passes through unsigned unchanged in its bits: -2 is stored as 0xFFFFFFFE.
    StoreLe32(format.data() + 8, static_cast<std::uint32_t>(src.height));
    StoreLe16(format.data() + 12, 1);
    StoreLe16(format.data() + 14, src.bits);
    StoreLe32(format.data() + 16, src.compression);
    // The count of colours used: 8 palette bytes give 2 entries. An empty palette stores 0.
    StoreLe32(format.data() + 32, static_cast<std::uint32_t>(src.palette.size() / 4));
    format.insert(format.end(), src.palette.begin(), src.palette.end());
    // The resize works both ways: 39 cuts the last header byte off, and 2048 fills up with zeros
    // behind the palette.
    if (src.formatSize)
        format.resize(src.formatSize);
    AviWriter w(path);
    AviStreamInfo video;
    video.type = streamtypeVIDEO;
    video.scale = 1;
    video.rate = 10;
    // Creation order fixes the stream numbers that the writes below use, so video has to come
    // first.
    ASSERT_EQ(w.SetFormat(w.CreateStream(video), format), AviStatus::Ok);
    if (sound) {
        AviStreamInfo audio;
        audio.type = streamtypeAUDIO;
        audio.scale = 1;
        audio.rate = 22050;
        audio.sampleSize = LoadLe16(sound->format.data() + 12);
        ASSERT_EQ(w.SetFormat(w.CreateStream(audio), sound->format), AviStatus::Ok);
    }
    for (std::uint32_t i = 0; i < src.frames.size(); ++i)
        ASSERT_EQ(w.Write(0, i, 1, src.frames[i], AVIIF_KEYFRAME), AviStatus::Ok);
    std::uint32_t pos = 0;
    if (sound)
        for (const Bytes& c : sound->chunks) {
            // Only whole blocks are counted: a chunk of 4001 bytes with 2-byte blocks advances the
            // position by 2000, though all its bytes are handed to the writer.
            const std::uint32_t samples =
                static_cast<std::uint32_t>(c.size()) / LoadLe16(sound->format.data() + 12);
            ASSERT_EQ(w.Write(1, pos, samples, c, 0), AviStatus::Ok);
            pos += samples;
        }
    ASSERT_EQ(w.Close(), AviStatus::Ok);
}

// Copies the first n bytes for comparison. Callers take n from the expected bytes, so the array
// has to hold at least that many.
Bytes Data(const CDynArray& a, std::size_t n) {
    return Bytes(a.Data(), a.Data() + n);
}

class AviFileTest : public ::testing::Test {
protected:
    // The current build is process-wide state that SoundFormatLimits changes. Restoring it here
    // works even when an ASSERT has ended that test early.
    void TearDown() override { SetCurrentBuild(kTovixBuild); }
    TempDir dir{"avi_file"};
    WarningCapture warnings;
    // Must stay declared after dir, since members are initialised in order and this one is built
    // from it.
    std::string path = dir / "test.avi";
};

// One stored frame and what both getters must make of it: packed R G B from the top row down, and
// a bottom-up B G R DIB with rows padded to 4 bytes.
struct PixelCase {
    const char* name;
    Source source;
    Bytes rgb; // GetFrame
    Bytes dib; // GetFrameDib, padding bytes included (zero)
};

TEST_F(AviFileTest, EveryStoredDepthConvertsTo24Bits) {
    // Low byte first, as the file stores it: 0x7C00 becomes 00 7C.
    auto px16 = [](std::uint16_t p) {
        return Bytes{static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8)};
    };
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // In the first case five pixels take 10 bytes, and Bytes(2) pads the row to 12. The second
    // pixel, 0x7C00, is pure red: 248, 0, 0 from GetFrame and 0, 0, 248 in the DIB, whose 15 bytes
    // get one byte of padding. Colour table entries are blue first, so index 1 of the 8-bit case,
    // 40 50 60, reads as 60, 50, 40.
    const PixelCase cases[] = {
        {"16 bits 5-5-5, bit 15 ignored",
         {.bits = 16,
          .width = 5,
          .height = 1,
          .frames = {cat(
              {px16(0x7FFF), px16(0x7C00), px16(0x001F), px16(0x03E0), px16(0x8000), Bytes(2)})}},
         {248, 248, 248, 248, 0, 0, 0, 0, 248, 0, 248, 0, 0, 0, 0},
         {248, 248, 248, 0, 0, 248, 248, 0, 0, 0, 248, 0, 0, 0, 0, 0}},
        {"32 bits B G R x",
         {.bits = 32, .width = 1, .height = 1, .frames = {{1, 2, 3, 4}}},
         {3, 2, 1},
         {1, 2, 3, 0}},
        {"8 bits through the colour table",
         {.bits = 8,
          .width = 2,
          .height = 1,
          .palette = {10, 20, 30, 0, 40, 50, 60, 0},
          .frames = {{1, 0, 0, 0}}},
         {60, 50, 40, 30, 20, 10},
         {40, 50, 60, 10, 20, 30, 0, 0}},
        // Rows stored bottom-up: the top row (bytes 1..3) is the second stored row.
        {"24 bits bottom-up",
         {.bits = 24, .width = 1, .height = 2, .frames = {{4, 5, 6, 0, 1, 2, 3, 0}}},
         {3, 2, 1, 6, 5, 4},
         {4, 5, 6, 0, 1, 2, 3, 0}},
        {"24 bits top-down",
         {.bits = 24, .width = 1, .height = -2, .frames = {{1, 2, 3, 0, 4, 5, 6, 0}}},
         {3, 2, 1, 6, 5, 4},
         {4, 5, 6, 0, 1, 2, 3, 0}},
        {"8 bits top-down",
         {.bits = 8,
          .width = 1,
          .height = -2,
          .palette = {1, 2, 3, 0, 4, 5, 6, 0},
          .frames = {{0, 0, 0, 0, 1, 0, 0, 0}}},
         {3, 2, 1, 6, 5, 4},
         {4, 5, 6, 0, 1, 2, 3, 0}},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSource(path, c.source);
        CAviFile avi(path, "r");
        ASSERT_FALSE(avi.IsBad());
        EXPECT_EQ(avi.GetWidth(), static_cast<std::uint32_t>(c.source.width));
        // The sign of the height only tells the row order; a stored -2 is reported as 2.
        EXPECT_EQ(avi.GetHeight(), static_cast<std::uint32_t>(std::abs(c.source.height)));
        // The bitmap info describes the converted frames, so it says 24 bits even for an 8-bit
        // source.
        EXPECT_EQ(avi.GetBitmapInfo()->biBitCount, 24);
        EXPECT_EQ(avi.GetFrameCount(), 1u);
        CDynArray rgb, dib;
        ASSERT_TRUE(avi.GetFrame(rgb, 0));
        EXPECT_EQ(Data(rgb, c.rgb.size()), c.rgb);
        ASSERT_TRUE(avi.GetFrameDib(dib, 0));
        EXPECT_EQ(Data(dib, c.dib.size()), c.dib);
    }
    EXPECT_TRUE(warnings.Texts().empty());
}

// Stored rows are whole 4-byte words of bits x width; a frame chunk one byte short
// of that is refused rather than read past, and one longer than that (a header whose
// width or depth is not the file's) rather than read as noise.
TEST_F(AviFileTest, StoredRowSizesAndShortFrames) {
    struct Case {
        std::uint16_t bits;
        std::int32_t width;
        std::uint32_t stride;
    };
    // The strides worked out: 322 bytes round up to 324, 321 x 2 = 642 to 644, 321 x 3 = 963 to
    // 964, and 3 x 4 = 12 needs no padding.
    for (const Case& c :
         {Case{8, 322, 324}, Case{16, 321, 644}, Case{24, 321, 964}, Case{32, 3, 12}}) {
        SCOPED_TRACE(c.bits);
        const std::uint32_t frame = 2 * c.stride;
        // Frame 0 has the exact size, frame 1 lacks one byte and frame 2 has one word too many.
        // The 1024-byte table holds 256 entries, so in the 8-bit case a colour index cannot be
        // what fails.
        Source src{.bits = c.bits,
                   .width = c.width,
                   .height = 2,
                   .palette = Bytes(1024),
                   .frames = {Bytes(frame), Bytes(frame - 1), Bytes(frame + 4)}};
        WriteSource(path, src);
        CAviFile avi(path, "r");
        ASSERT_FALSE(avi.IsBad());
        CDynArray dib;
        warnings.Clear();
        ASSERT_TRUE(avi.GetFrameDib(dib, 0));
        // The frame size counts converted 24-bit rows, not stored ones: at 8 bits and width 322
        // the file holds 648 bytes a frame, while GetFrameBytes gives 2 x 968 = 1936.
        EXPECT_EQ(avi.GetFrameBytes(), 2 * DibStride(static_cast<std::uint32_t>(c.width)));
        EXPECT_FALSE(avi.GetFrameDib(dib, 1));
        EXPECT_FALSE(avi.GetFrame(dib, 1));
        EXPECT_FALSE(avi.GetFrame(dib, 2));
        // One warning for each of the three refused reads. The ASSERT guards the indexing below.
        ASSERT_EQ(warnings.Texts().size(), 3u);
        // The warning speaks of the stored size, for example "Frame 1 holds 647 bytes, not the 648
        // bytes of a 322 x 2 frame of 8 bits".
        const std::string format = " bytes, not the " + std::to_string(frame) + " bytes of a " +
                                   std::to_string(c.width) + " x 2 frame of " +
                                   std::to_string(c.bits) + " bits";
        EXPECT_EQ(warnings.Texts()[0],
                  path + ": Frame 1 holds " + std::to_string(frame - 1) + format);
        EXPECT_EQ(warnings.Texts()[2],
                  path + ": Frame 2 holds " + std::to_string(frame + 4) + format);
    }
    EXPECT_EQ(DibStride(321), 964u);
}

TEST_F(AviFileTest, IndexesAreClampedToTheFrames) {
    // Each frame is one grey pixel of its own value plus a padding byte, so the first byte read
    // back names the frame, whatever the channel order.
    WriteSource(path, {.bits = 24,
                       .width = 1,
                       .height = 1,
                       .frames = {{1, 1, 1, 0}, {2, 2, 2, 0}, {3, 3, 3, 0}}});
    CAviFile avi(path, "r");
    ASSERT_EQ(avi.GetFrameCount(), 3u);
    CDynArray rgb;
    // With three frames, -1 gives the first and both 3 and 1000 give the last; an index outside
    // the range is not a failure.
    for (auto [index, value] : {std::pair{-1, 1}, {0, 1}, {1, 2}, {2, 3}, {3, 3}, {1000, 3}}) {
        ASSERT_TRUE(avi.GetFrame(rgb, index));
        EXPECT_EQ(rgb.Data()[0], value) << index;
    }
}

TEST_F(AviFileTest, VideoFormatLimits) {
    struct Case {
        const char* name;
        Source source;
        std::string warning; // empty: opens
    };
    // 2048 and 2049 sit on both sides of the size limit. The last case is stored top-down, and its
    // warning shows the height without the sign.
    const Case cases[] = {
        {"2048-byte format", {.formatSize = 2048, .frames = {Bytes(16)}}, ""},
        {"2049-byte format",
         {.formatSize = 2049, .frames = {Bytes(16)}},
         ": Too big header size(2049 bytes)"},
        {"format shorter than its header",
         {.formatSize = 39, .frames = {Bytes(16)}},
         ": Bad video format (39 bytes)"},
        {"compressed",
         {.compression = mmioFOURCC('M', 'J', 'P', 'G'), .frames = {Bytes(16)}},
         ": Cannot decompress this format"},
        {"no width", {.width = 0, .frames = {Bytes(16)}}, ": Bad frame size (0 x 2)"},
        {"too high", {.height = -20000, .frames = {Bytes(16)}}, ": Bad frame size (2 x 20000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.Clear();
        WriteSource(path, c.source);
        CAviFile avi(path, "r");
        // A file is bad exactly when the case expects a warning.
        EXPECT_EQ(avi.IsBad(), !c.warning.empty());
        if (c.warning.empty())
            EXPECT_TRUE(warnings.Texts().empty());
        else
            EXPECT_EQ(warnings.Texts(), std::vector<std::string>{path + c.warning});
    }
}

TEST_F(AviFileTest, UnreadablePixelsGiveClearTexts) {
    // Two pixels of 4 bits fit in one byte, padded to 4, so two rows make 8 bytes. The frame size
    // is right, and only the depth can be refused.
    WriteSource(path, {.bits = 4, .frames = {Bytes(8)}});
    {
        CAviFile avi(path, "r");
        // An unsupported depth does not stop the file from opening; it shows up when a frame is
        // asked for, once for each call.
        ASSERT_FALSE(avi.IsBad());
        CDynArray rgb;
        EXPECT_FALSE(avi.GetFrame(rgb, 0));
        EXPECT_FALSE(avi.GetFrameDib(rgb, 0));
        EXPECT_EQ(warnings.Texts(),
                  (std::vector<std::string>{"Bad color depth: 4 bits", "Bad color depth: 4 bits"}));
    }
    warnings.Clear();
    // A colour table of one entry, and a pixel that names the second.
    WriteSource(
        path,
        {.bits = 8, .width = 2, .height = 1, .palette = {1, 2, 3, 0}, .frames = {{0, 1, 0, 0}}});
    CAviFile avi(path, "r");
    CDynArray rgb;
    // The first pixel uses index 0, which exists, so the check has to look at each pixel and not
    // only at the start of the row.
    EXPECT_FALSE(avi.GetFrame(rgb, 0));
    EXPECT_EQ(warnings.Texts(),
              std::vector<std::string>{
                  path + ": Color index 1 of frame 0 lies outside its color table (1 entries)"});
}

TEST_F(AviFileTest, OpenFailures) {
    const std::string missing = testing::TempDir() + "no_such.avi";
    EXPECT_TRUE(CAviFile(missing, "r").IsBad());
    // Sound only: no video stream.
    {
        AviWriter w(path);
        AviStreamInfo audio;
        audio.type = streamtypeAUDIO;
        w.SetFormat(w.CreateStream(audio), WaveFormat(1, 1, 16, 16));
    }
    EXPECT_TRUE(CAviFile(path, "r").IsBad());
    // The two texts tell the causes apart: a file that cannot be opened, and a file that opens but
    // has no video stream.
    EXPECT_EQ(warnings.Texts(), (std::vector<std::string>{"Cannot open " + missing,
                                                          "Cannot open video stream in " + path}));
    // Any other mode opens nothing and only keeps the name.
    CAviFile named(missing, "w");
    EXPECT_FALSE(named.IsBad());
    EXPECT_EQ(named.FileName(), missing);
}

// The sound format decides over the whole file: a track that cannot be read makes CAviFile bad
// although the video is fine. The size limit comes from the current build, so both values are
// tried.
TEST_F(AviFileTest, SoundFormatLimits) {
    struct Case {
        const char* name;
        Bytes format;
        std::uint32_t maxFormat;
        bool opens;
        std::string message; // after the file name; empty when there is none
    };
    const std::string notPcm = ": The sound track is not 16-bit PCM";
    // The 50-byte case is not 16-bit PCM either, yet its message is about the size, so the size is
    // checked before the kind of sound.
    const Case cases[] = {
        {"16-byte PCM", WaveFormat(1, 2, 16, 16), 18, true, ""},
        {"18-byte PCM", WaveFormat(1, 2, 16, 18), 18, true, ""},
        {"50-byte format", WaveFormat(2, 2, 4, 50), 18, false,
         ": The sound format takes 50 bytes, more than the 18 this program reads"},
        {"older build, 16-byte PCM", WaveFormat(1, 2, 16, 16), 16, true, ""},
        {"older build, 18-byte PCM", WaveFormat(1, 2, 16, 18), 16, false,
         ": The sound format takes 18 bytes, more than the 16 this program reads"},
        {"8-bit PCM", WaveFormat(1, 1, 8, 16), 18, false, notPcm},
        {"float samples", WaveFormat(3, 1, 32, 18), 18, false, notPcm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.Clear();
        BuildVariant variant = kTovixBuild;
        variant.maxSoundFormatBytes = c.maxFormat;
        // Has to happen before the CAviFile below is made, as opening the file is what applies the
        // limit.
        SetCurrentBuild(variant);
        const std::uint16_t block = LoadLe16(c.format.data() + 12);
        // The chunk holds four sample blocks. In the cases that open, a block is 2 x 2 = 4 bytes,
        // which gives the 16 bytes of sound expected below.
        WriteSource(path, {.frames = {Bytes(16)}}, Sound{c.format, {Bytes(4u * block)}});
        CAviFile avi(path, "r");
        EXPECT_EQ(avi.IsBad(), !c.opens);
        if (!c.message.empty())
            EXPECT_EQ(warnings.Texts(), std::vector<std::string>{path + c.message});
        else
            EXPECT_TRUE(warnings.Texts().empty());
        if (c.opens) {
            EXPECT_TRUE(avi.HasAudio());
            EXPECT_EQ(avi.GetChannels(), 2);
            EXPECT_EQ(avi.GetSampleRate(), 22050u);
            EXPECT_EQ(avi.GetBitsPerSample(), 16);
            EXPECT_EQ(avi.GetAudioBytes(), 16u);
        }
    }
}

TEST_F(AviFileTest, SoundIsReadInBlocksOf2000SamplesUntilItEnds) {
    // 5000 mono samples over three chunks; sample i holds i.
    Bytes all;
    for (std::uint16_t i = 0; i < 5000; ++i)
        all.insert(all.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)});
    // The cuts make chunks of 3000, 4001 and 2999 bytes, the second cut falling inside a sample.
    // Blocks of 2000 samples are 4000 bytes, so the first block spans chunks one and two and the
    // second spans two and three: the reader has to join chunks.
    const Sound sound{WaveFormat(1, 1, 16, 18),
                      {Bytes(all.begin(), all.begin() + 3000),
                       Bytes(all.begin() + 3000, all.begin() + 7001),
                       Bytes(all.begin() + 7001, all.end())}};
    WriteSource(path, {.frames = {Bytes(16)}}, sound);
    CAviFile avi(path, "r");
    ASSERT_FALSE(avi.IsBad());
    ASSERT_TRUE(avi.HasAudio());
    EXPECT_EQ(avi.GetAudioBytes(), 10000u);
    CDynArray block;
    std::uint32_t bytes = 0;
    Bytes got;
    std::vector<std::uint32_t> sizes;
    while (avi.ReadAudio(block, bytes)) {
        sizes.push_back(bytes);
        got.insert(got.end(), block.Data(), block.Data() + bytes);
        // The running total already includes the block just returned.
        EXPECT_EQ(avi.GetAudioBytesRead(), got.size());
    }
    // The call that finds no more sound also sets the count to 0, so a stale size is not left
    // behind.
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{4000, 4000, 2000}));
    EXPECT_EQ(got, all);
    // Asking again after the end gives the same answer and adds no warning.
    EXPECT_FALSE(avi.ReadAudio(block, bytes));
    EXPECT_TRUE(warnings.Texts().empty());
}

TEST_F(AviFileTest, NoSoundMeansEverySoundGetterIsZero) {
    WriteSource(path, {.frames = {Bytes(16)}});
    CAviFile avi(path, "r");
    ASSERT_FALSE(avi.IsBad());
    EXPECT_FALSE(avi.HasAudio());
    EXPECT_EQ(avi.GetChannels(), 0);
    EXPECT_EQ(avi.GetSampleRate(), 0u);
    EXPECT_EQ(avi.GetBitsPerSample(), 0);
    EXPECT_EQ(avi.GetAudioBytes(), 0u);
    EXPECT_EQ(avi.GetAudioBytesRead(), 0u);
    EXPECT_FALSE(avi.Is37_8kHz());
    EXPECT_FALSE(avi.IsStereo());
    CDynArray bits;
    EXPECT_EQ(avi.ReadRawFrame(bits, 0), 0u);
}

TEST_F(AviFileTest, WriterStoresKeyFramesAsBottomUpDibsAtItsRate) {
    // Five pixels make 15 bytes and so a stored row of 16. The padding byte shows whether rows are
    // really aligned; a frame is 3 x 16 = 48 bytes.
    constexpr std::uint32_t w = 5, h = 3;
    std::vector<Bytes> frames = {};
    {
        CAviFile avi(path, w, h, 15);
        ASSERT_FALSE(avi.IsBad());
        for (int n = 0; n < 4; ++n) {
            Bytes rgb(3 * w * h);
            for (std::size_t i = 0; i < rgb.size(); ++i)
                rgb[i] = static_cast<std::uint8_t>(i * 7 + n * 31);
            frames.push_back(rgb);
            CDynArray buf(static_cast<std::uint32_t>(rgb.size()));
            std::copy(rgb.begin(), rgb.end(), buf.Data());
            ASSERT_TRUE(avi.WriteFrame(buf, avi.GetFrameBytes(), n));
        }
        EXPECT_TRUE(avi.Close());
    }
    // The lower-level reader sees the chunks as stored. Reading back through CAviFile alone could
    // hide a mistake made the same way in both directions.
    AviReader r(path);
    ASSERT_TRUE(r.IsOpen());
    AviStreamInfo info;
    ASSERT_EQ(r.Info(0, info), AviStatus::Ok);
    EXPECT_EQ(info.rate, 15u);
    EXPECT_EQ(info.scale, 1u);
    EXPECT_EQ(info.handler, kFccDibHandler);
    EXPECT_EQ(info.suggestedBufferSize, h * 16);
    ASSERT_EQ(r.Chunks(0)->size(), 4u);
    for (const auto& e : *r.Chunks(0)) {
        EXPECT_EQ(e.size, h * 16);
        EXPECT_TRUE(e.keyFrame);
    }
    // The bottom stored row is the last RGB row, blue first.
    Bytes dib(h * 16);
    ASSERT_EQ(r.Read(0, 2, 1, dib.data(), h * 16, nullptr, nullptr), AviStatus::Ok);
    // An RGB row is 15 bytes, so the last of the three starts at 30. Its red, green and blue are
    // bytes 30, 31 and 32, which the DIB stores in reverse.
    EXPECT_EQ((Bytes{dib[0], dib[1], dib[2]}),
              (Bytes{frames[2][32], frames[2][31], frames[2][30]}));

    CAviFile back(path, "r");
    ASSERT_FALSE(back.IsBad());
    EXPECT_EQ(back.GetFrameCount(), 4u);
    CDynArray rgb;
    for (int n = 0; n < 4; ++n) {
        ASSERT_TRUE(back.GetFrame(rgb, n));
        EXPECT_EQ(Data(rgb, 3 * w * h), frames[n]);
    }
    EXPECT_TRUE(warnings.Texts().empty());
}

TEST_F(AviFileTest, WriterRefusesWhatItCannotWriteAndReportsFailedWrites) {
    EXPECT_TRUE(CAviFile(path, 0, 3, 15).IsBad());
    EXPECT_TRUE(CAviFile(path, 5, 3, 0).IsBad());
    const std::string noDir = testing::TempDir() + "no/such/dir.avi";
    EXPECT_TRUE(CAviFile(noDir, 5, 3, 15).IsBad());
    EXPECT_EQ(warnings.Texts(),
              (std::vector<std::string>{path + ": Bad frame size (0 x 3)",
                                        path + ": Bad frame rate 0", "Cannot open " + noDir}));
    warnings.Clear();
    {
        CAviFile avi(path, 5, 3, 15);
        CDynArray rgb(45);
        // Nothing has been written yet, so the writer expects sample 0 and refuses sample 1.
        EXPECT_FALSE(avi.WriteFrame(rgb, 0, 1));
        EXPECT_EQ(warnings.Texts(),
                  std::vector<std::string>{
                      path + ": sample 1 written at position 0: samples go in order"});
        // One byte less than the 5 x 3 x 3 = 45 that a frame needs.
        std::uint8_t raw[44] = {};
        CDynArray small(raw, sizeof raw);
        warnings.Clear();
        EXPECT_FALSE(avi.WriteFrame(small, 0, 0));
        EXPECT_EQ(warnings.Texts(),
                  std::vector<std::string>{path + ": Frame 0 holds fewer than 45 bytes"});
        // Neither refusal has moved the position or spoiled the writer, so sample 0 can still be
        // written.
        EXPECT_TRUE(avi.WriteFrame(rgb, 0, 0));
    }
    // Frames big enough to pass the write buffer fail at once; one warning only.
    const std::string full = dir / "full.avi";
    const std::vector<std::string> failed{"Cannot write avi data (" + full + ")"};
    // Lives until the test returns, so both blocks below, and the destructors at their ends, run
    // under the limit.
    const FileSizeLimit limit(0);
    warnings.Clear();
    {
        CAviFile avi(full, 320, 240, 15);
        // Opening still succeeds under the limit; the failure appears only with the data.
        ASSERT_FALSE(avi.IsBad());
        CDynArray rgb(320 * 240 * 3);
        bool ok = true;
        // Stops at the first failed write. A frame has 230400 bytes, and four tries are the most
        // allowed for the failure to show.
        for (int n = 0; n < 4 && ok; ++n)
            ok = avi.WriteFrame(rgb, 0, n);
        EXPECT_FALSE(ok);
        // Closing reports the earlier failure through its result, without a second warning.
        EXPECT_FALSE(avi.Close());
    }
    EXPECT_EQ(warnings.Texts(), failed);
    // Small frames may fail only when the destructor's close flushes them.
    warnings.Clear();
    {
        CAviFile avi(full, 5, 3, 15);
        CDynArray rgb(45);
        // The result is left unchecked because a frame this small may still be waiting in the
        // buffer. The comparison stands behind the block so that the destructor has run.
        avi.WriteFrame(rgb, 0, 0);
    }
    EXPECT_EQ(warnings.Texts(), failed);
}

} // namespace

namespace {

// The fuzz corpus starts the fuzzer deep inside the reader only while every seed is a
// whole, valid file.
TEST_F(AviFileTest, FuzzSeedsOpenAndReadCleanly) {
    int seeds = 0;
    for (const auto& e :
         std::filesystem::directory_iterator(TOVIX_SOURCE_DIR "/fuzz/corpus/avi_read")) {
        SCOPED_TRACE(e.path().string());
        ++seeds;
        CAviFile avi(e.path().string(), "r");
        ASSERT_FALSE(avi.IsBad());
        // Without a frame the loop below would check nothing and the seed would pass unread.
        ASSERT_GT(avi.GetFrameCount(), 0u);
        CDynArray frame;
        for (std::uint32_t i = 0; i < avi.GetFrameCount(); ++i) {
            EXPECT_TRUE(avi.GetFrame(frame, static_cast<std::int32_t>(i)));
            EXPECT_TRUE(avi.GetFrameDib(frame, static_cast<std::int32_t>(i)));
        }
        std::uint32_t bytes = 0;
        // HasAudio is asked first so that silent seeds skip the loop. The body is empty because
        // the total is compared afterwards; for a silent seed both sides are 0.
        while (avi.HasAudio() && avi.ReadAudio(frame, bytes)) {
        }
        EXPECT_EQ(avi.GetAudioBytesRead(), avi.GetAudioBytes());
    }
    // Keeps an emptied corpus directory from passing, since the loop would then have nothing to
    // check.
    EXPECT_GE(seeds, 5);
    EXPECT_TRUE(warnings.Texts().empty());
}

} // namespace
