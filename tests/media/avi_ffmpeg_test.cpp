// CAviFile against an independent implementation: files that ffmpeg writes are read
// by us, and files that we write are probed and decoded by ffprobe and ffmpeg.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "media/avi_file.h"
#include "media/temp_dir.h"
#include "media/warning_capture.h"
#include "platform/riff_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// The two commands run once per process, because the result sits in a function-local static;
// ffprobe is tried only when ffmpeg has started. Later tests reuse the answer without starting a
// shell.
bool HaveFfmpeg() {
    static const bool have = std::system("ffmpeg -version >/dev/null 2>&1") == 0 &&
                             std::system("ffprobe -version >/dev/null 2>&1") == 0;
    return have;
}

// Runs a command and gives its standard output.
std::string RunTool(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        std::array<char, 4096> buf;
        std::size_t n;
        // The pipe is drained to its end before pclose, since a tool with more output than the
        // pipe holds would otherwise be cut off. The exit status is an EXPECT, so a failing
        // command marks the test as failed while the output gathered so far is still returned.
        while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
            out.append(buf.data(), n);
        EXPECT_EQ(pclose(p), 0) << command;
    }
    return out;
}

// Sizes the buffer from the file first, then reads it in one call. A missing file makes file_size
// throw, which ends the test instead of yielding empty bytes.
Bytes ReadFile(const fs::path& path) {
    Bytes b(fs::file_size(path));
    std::ifstream(path, std::ios::binary)
        .read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return b;
}

// The same numbers stand as literals in the ffmpeg command of the first test (33x17, 4 frames) and
// must change together. An odd width makes row padding matter: 33 pixels take 99 bytes at 24 bits
// and are stored as 100, and 66 at 16 bits stored as 68.
constexpr std::uint32_t kW = 33, kH = 17, kFrames = 4;

class AviFfmpegTest : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so the bodies may assume both tools
    // exist.
    void SetUp() override {
        if (!HaveFfmpeg())
            GTEST_SKIP() << "ffmpeg and ffprobe are not installed (apt-get install ffmpeg)";
    }
    std::string In(const std::string& name) const { return dir / name; }
    // Decodes every frame of a file to packed frames of the given pixel format.
    Bytes Decode(const std::string& file, const char* pixFmt) {
        // Each call overwrites the same scratch file (-y), which is fine because the bytes are
        // returned in memory before the next call.
        const std::string out = In("decoded.raw");
        RunTool("ffmpeg -v error -y -i '" + file + "' -map 0:v -f rawvideo -pix_fmt " + pixFmt +
                " '" + out + "'");
        return ReadFile(out);
    }
    TempDir dir{"avi_ffmpeg"};
    WarningCapture warnings;
};

TEST_F(AviFfmpegTest, ReadsFfmpegRawVideoAtEveryDepthWithAndWithoutSound) {
    const std::string pcm = In("sound.raw");
    for (const std::string pixFmt : {"bgr24", "rgb555le", "pal8", "bgra"}) {
        SCOPED_TRACE(pixFmt);
        // One run writes the file with sound and the one without.
        const std::string withSound = In(pixFmt + "_sound.avi"), silent = In(pixFmt + ".avi");
        // ffmpeg applies options to the output file that follows them, so this text has to appear
        // before each of the two output names.
        const std::string video = " -frames:v 4 -c:v rawvideo -pix_fmt " + pixFmt;
        // The sine source has no end of its own; -shortest stops the sound with the four video
        // frames.
        RunTool("ffmpeg -v error -y -f lavfi -i testsrc=size=33x17:rate=10 -f lavfi -i "
                "sine=frequency=440:sample_rate=22050 -map 0:v -map 1:a -c:a pcm_s16le -shortest" +
                video + " '" + withSound + "' -map 0:v" + video + " '" + silent + "'");
        // The expected sound is taken from the finished file, so the test need not know at which
        // sample ffmpeg cut it.
        RunTool("ffmpeg -v error -y -i '" + withSound + "' -map 0:a -f s16le -c:a pcm_s16le '" +
                pcm + "'");
        const Bytes sound = ReadFile(pcm);

        // The reference: ffmpeg's own decode. 5-5-5 pixels are widened by our rule,
        // which drops the low bits rather than repeating the high ones.
        Bytes expected;
        if (pixFmt == "rgb555le") {
            const Bytes words = Decode(silent, "rgb555le");
            for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
                const std::uint16_t p = LoadLe16(words.data() + i);
                // Example: 0x7C00 is full red. Shifted right by 7 it gives 248, while green and
                // blue come out 0; repeating the high bits would have given 255.
                expected.insert(expected.end(), {static_cast<std::uint8_t>((p >> 7) & 0xF8),
                                                 static_cast<std::uint8_t>((p >> 2) & 0xF8),
                                                 static_cast<std::uint8_t>((p << 3) & 0xF8)});
            }
        } else {
            expected = Decode(silent, "rgb24");
        }
        // 3 x 33 x 17 x 4 = 6732 bytes. This has to be an ASSERT, because the frame slices below
        // would run past a shorter buffer.
        ASSERT_EQ(expected.size(), 3u * kW * kH * kFrames);

        for (const bool hasSound : {false, true}) {
            SCOPED_TRACE(hasSound ? "with sound" : "without sound");
            const std::string& file = hasSound ? withSound : silent;
            CAviFile avi(file, "r");
            ASSERT_FALSE(avi.IsBad()) << (warnings.Texts().empty() ? "" : warnings.Texts().back());
            EXPECT_EQ(avi.GetWidth(), kW);
            EXPECT_EQ(avi.GetHeight(), kH);
            ASSERT_EQ(avi.GetFrameCount(), kFrames);
            CDynArray rgb, dib, fromDib;
            for (std::uint32_t n = 0; n < kFrames; ++n) {
                // One packed frame is 1683 bytes, so frame 1 is bytes 1683 to 3365 of the
                // reference.
                const Bytes want(expected.begin() + n * 3 * kW * kH,
                                 expected.begin() + (n + 1) * 3 * kW * kH);
                ASSERT_TRUE(avi.GetFrame(rgb, static_cast<std::int32_t>(n)));
                EXPECT_EQ(Bytes(rgb.Data(), rgb.Data() + want.size()), want) << "frame " << n;
                ASSERT_TRUE(avi.GetFrameDib(dib, static_cast<std::int32_t>(n)));
                // The DIB is turned back into packed RGB, so both ways of reading a frame are held
                // to the same reference.
                DibToRgb24(dib, kW, kH, fromDib);
                EXPECT_EQ(Bytes(fromDib.Data(), fromDib.Data() + want.size()), want)
                    << "DIB frame " << n;
            }

            ASSERT_EQ(avi.HasAudio(), hasSound);
            if (hasSound) {
                EXPECT_EQ(avi.GetChannels(), 1);
                EXPECT_EQ(avi.GetSampleRate(), 22050u);
                EXPECT_EQ(avi.GetBitsPerSample(), 16);
                EXPECT_EQ(avi.GetAudioBytes(), sound.size());
                Bytes got;
                CDynArray block;
                std::uint32_t bytes = 0;
                // Only the first `bytes` bytes of the block count; the last block may be shorter
                // than the others.
                while (avi.ReadAudio(block, bytes))
                    got.insert(got.end(), block.Data(), block.Data() + bytes);
                EXPECT_EQ(got, sound);
            }
            // The streamed text is evaluated only on failure, when the list is known to hold an
            // entry.
            EXPECT_TRUE(warnings.Texts().empty()) << warnings.Texts().front();
        }
    }
}

TEST_F(AviFfmpegTest, CompressedVideoIsRefused) {
    const std::string file = In("mpeg4.avi");
    RunTool(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=32x16:rate=10 -frames:v 3 -vcodec mpeg4 '" +
        file + "'");
    CAviFile avi(file, "r");
    EXPECT_TRUE(avi.IsBad());
    // Comparing the whole list also shows that the refusal is reported exactly once.
    EXPECT_EQ(warnings.Texts(), std::vector<std::string>{file + ": Cannot decompress this format"});
}

// What we write, checked by ffprobe (frame count, size, rate) and by ffmpeg's decode.
// The small RIFF limit makes the file continue as OpenDML, as a long output would.
TEST_F(AviFfmpegTest, FfmpegReadsOurFilesAndOurOpenDmlContinuation) {
    struct WriteCase {
        const char* name;
        std::uint64_t riffLimit;
        std::uint32_t frames;
        int minRiffs;
    };
    // A stored frame takes 17 rows of 100 bytes, so 60 frames make 102000 bytes, over six times
    // the 16384 limit. Five RIFFs is therefore a lower bound with some room.
    for (const WriteCase c :
         {WriteCase{"one RIFF", kAviRiffLimit, 6, 1}, WriteCase{"OpenDML", 16 * 1024, 60, 5}}) {
        SCOPED_TRACE(c.name);
        const std::string file = In("ours.avi");
        Bytes written;
        {
            CAviFile avi(file, kW, kH, 15, {.riffLimit = c.riffLimit, .superIndexEntries = 16});
            ASSERT_FALSE(avi.IsBad());
            CDynArray rgb(3 * kW * kH);
            for (std::uint32_t n = 0; n < c.frames; ++n) {
                // Neighbouring bytes differ by 13, rows by 12 (99 x 13 + 5, modulo 256) and frames
                // by 7. Swapped channels, rows or frames therefore change the bytes and cannot
                // pass unseen.
                for (std::uint32_t i = 0; i < 3 * kW * kH; ++i)
                    rgb.Data()[i] = static_cast<std::uint8_t>(i * 13 + n * 7 + (i / (3 * kW)) * 5);
                written.insert(written.end(), rgb.Data(), rgb.Data() + 3 * kW * kH);
                ASSERT_TRUE(avi.WriteFrame(rgb, avi.GetFrameBytes(), static_cast<std::int32_t>(n)));
            }
            // The file must be complete before the tools open it, and the explicit call lets the
            // test see the result of closing.
            ASSERT_TRUE(avi.Close());
        }
        // With -count_frames ffprobe reads the stream through and counts, so nb_read_frames does
        // not rest on the count in the header.
        const std::string probe = RunTool(
            "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
            "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of default=nw=1 '" +
            file + "'");
        EXPECT_EQ(probe,
                  "codec_name=rawvideo\nwidth=33\nheight=17\nr_frame_rate=15/1\nnb_read_frames=" +
                      std::to_string(c.frames) + "\n");
        EXPECT_EQ(Decode(file, "rgb24"), written);

        const Bytes bytes = ReadFile(file);
        int riffs = 0;
        for (auto at = bytes.begin();
             (at = std::search(at, bytes.end(), "RIFF", "RIFF" + 4)) != bytes.end(); ++at)
            ++riffs;
        EXPECT_GE(riffs, c.minRiffs);
        // And we read back what we wrote.
        CAviFile back(file, "r");
        ASSERT_EQ(back.GetFrameCount(), c.frames);
        CDynArray rgb;
        // The last frame is the telling one: in the OpenDML case it is stored far behind the first
        // RIFF, so the reader has to follow the continuation to reach it.
        ASSERT_TRUE(back.GetFrame(rgb, static_cast<std::int32_t>(c.frames - 1)));
        EXPECT_TRUE(std::equal(rgb.Data(), rgb.Data() + 3 * kW * kH, written.end() - 3 * kW * kH));
        EXPECT_TRUE(warnings.Texts().empty());
    }
}

} // namespace
