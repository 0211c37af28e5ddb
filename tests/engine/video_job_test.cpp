/*
 * Converts a short synthetic clip, or an AVI file made from it, to an STR file with ConvertVideo
 * and inspects what is left on disk. When both sides have sound, the frames and the sound are made
 * first and then interleaved into the target; otherwise the frame job alone writes it. Clip
 * supplies repeatable pictures and sound, StrTarget the writer, and CancelOnCaption stops the job
 * at a stage picked by its caption. A writer has to be destroyed before its file is read back,
 * which Convert does by returning.
 */
#include "engine/video_job.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "engine/conv_engine.h"
#include "media/avi_file.h"
#include "media/str_sector_header.h"
#include "media/str_stream.h"
#include "media/temp_dir.h"
#include "media/warning_capture.h"
#include "media/xa_format.h"
#include "platform/avi_writer.h"
#include "platform/mmio.h"
#include "platform/riff_bytes.h"
#include "platform/ui_services.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

// Bytes per sector in a file with interleaved sound; a file without sound uses sectors of 2048.
constexpr std::size_t kRaw = 2336;
constexpr std::uint32_t kSide = 32;
constexpr std::uint32_t kFrames = 15;
constexpr std::uint32_t kRate = 37800;

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Sorted because a directory iterator gives its entries in no fixed order.
Strings Listing(const fs::path& dir) {
    Strings names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A second of 32 x 32 video at 15 fps, with or without a second of stereo sound at
// 37.8 kHz: what an AVI source hands the job.
class Clip : public CMovVideo {
public:
    // The name is only passed to the base class; pictures and sound are computed below, not read
    // from a file.
    explicit Clip(bool sound) : CMovVideo("clip.avi", kSide, kSide), m_sound(sound) {
        SetFrameCount(kFrames);
    }
    bool HasAudio() override { return m_sound; }
    std::int16_t GetChannels() override { return m_sound ? 2 : 0; }
    std::uint32_t GetSampleRate() override { return m_sound ? kRate : 0; }
    std::int16_t GetBitsPerSample() override { return m_sound ? 16 : 0; }
    // Four bytes per stereo frame: 37800 * 4 = 151200 for the second.
    std::uint32_t GetAudioBytes() override { return m_sound ? kRate * 4 : 0; }
    std::uint32_t GetAudioBytesRead() override { return m_read; }
    // Hands out the sound in blocks of up to 8192 bytes: 18 full ones, a last one of 3744, then
    // false. A silent clip gives false at once. Nothing rewinds m_read, so a Clip yields its sound
    // once and each job needs a new one.
    bool ReadAudio(CDynArray& buffer, std::uint32_t& bytes) override {
        bytes = std::min<std::uint32_t>(8192, GetAudioBytes() - m_read);
        if (bytes == 0 || !buffer.Grow(bytes))
            return false;
        auto* pcm = buffer.As<std::int16_t>();
        for (std::uint32_t i = 0; i < bytes / 2; ++i) {
            // The integer division gives both channels of a frame the same time: with m_read at
            // 8192, i = 2 and i = 3 both give 2049. Counting from m_read keeps the waves
            // continuous across blocks. Left and right differ in pitch, so swapped channels would
            // change the encoded result.
            const double t = static_cast<double>((m_read / 2 + i) / 2);
            pcm[i] = static_cast<std::int16_t>(6000 * std::sin(t * (i % 2 ? 0.03 : 0.07)));
        }
        m_read += bytes;
        return true;
    }
    bool GetFrame(CDynArray& frame, std::int32_t index) override {
        if (!frame.Grow(kSide * kSide * 3))
            return false;
        // The byte pattern wraps at 256. The frame index shifts it by 9 a frame, at most 126 for
        // frame 14, so all 15 frames differ.
        for (std::uint32_t i = 0; i < kSide * kSide * 3; ++i)
            frame.Data()[i] =
                static_cast<std::uint8_t>(i * 5 + static_cast<std::uint32_t>(index) * 9);
        return true;
    }

private:
    bool m_sound;
    std::uint32_t m_read = 0;
};

// The clip as an AVI file of our own writer: 24-bit frames and, with sound, 16-bit
// stereo PCM in chunks of a fifteenth of a second.
void WriteAvi(const std::string& path, bool sound) {
    Clip clip(sound);
    // A 40-byte bitmap header: its size, width, height, one plane, 24 bits. The positive height
    // means that rows are stored bottom-up, and the fields left at zero mean uncompressed.
    Bytes bitmap(40);
    StoreLe32(bitmap.data(), 40);
    StoreLe32(bitmap.data() + 4, kSide);
    StoreLe32(bitmap.data() + 8, kSide);
    StoreLe16(bitmap.data() + 12, 1);
    StoreLe16(bitmap.data() + 14, 24);
    AviWriter w(path);
    AviStreamInfo video;
    video.type = streamtypeVIDEO;
    video.scale = 1;
    video.rate = 15;
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_EQ(w.SetFormat(w.CreateStream(video), bitmap), AviStatus::Ok);
    if (sound) {
        // The PCM format block: tag 1, two channels, the rate, 151200 bytes a second, 4 bytes a
        // frame, 16 bits.
        Bytes wave(16);
        StoreLe16(wave.data(), 1);
        StoreLe16(wave.data() + 2, 2);
        StoreLe32(wave.data() + 4, kRate);
        StoreLe32(wave.data() + 8, kRate * 4);
        StoreLe16(wave.data() + 12, 4);
        StoreLe16(wave.data() + 14, 16);
        AviStreamInfo audio;
        audio.type = streamtypeAUDIO;
        audio.scale = 1;
        audio.rate = kRate;
        // One sample is a whole stereo frame of 4 bytes, so the positions and counts passed to
        // Write below are in frames.
        audio.sampleSize = 4;
        ASSERT_EQ(w.SetFormat(w.CreateStream(audio), wave), AviStatus::Ok);
    }
    CDynArray rgb;
    CDynArray pcm;
    std::uint32_t bytes = 0;
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(clip.GetFrame(rgb, static_cast<std::int32_t>(i)));
        Bytes dib(kSide * kSide * 3);
        // Row 0 lands in row 31, and the three bytes of each pixel are reversed: x = 3, 4, 5 read
        // source bytes 5, 4, 3. A row is 96 bytes, a multiple of four, so it needs no padding.
        for (std::uint32_t y = 0; y < kSide; ++y) // bottom-up, blue first
            for (std::uint32_t x = 0; x < kSide * 3; ++x)
                dib[(kSide - 1 - y) * kSide * 3 + x] =
                    rgb.Data()[y * kSide * 3 + x / 3 * 3 + 2 - x % 3];
        ASSERT_EQ(w.Write(0, i, 1, dib, AVIIF_KEYFRAME), AviStatus::Ok);
    }
    // ReadAudio sets bytes in the condition, before the body and the step use it. A full block
    // advances at by 2048 frames and the last by 936, 37800 in all. Without sound the test stops
    // before ReadAudio, as stream 1 was not created.
    for (std::uint32_t at = 0; sound && clip.ReadAudio(pcm, bytes); at += bytes / 4)
        ASSERT_EQ(w.Write(1, at, bytes / 4, Bytes(pcm.Data(), pcm.Data() + bytes), 0),
                  AviStatus::Ok);
    ASSERT_EQ(w.Close(), AviStatus::Ok);
}

// An STR writer at 15 fps, double speed, one channel; with sound 37.8 kHz stereo
// (one XA sector in every 8).
std::unique_ptr<CStrStream> StrTarget(const std::string& name, bool sound) {
    // The writer is already open when it is returned, and the caller owns it.
    KovaWriterSettings settings;
    settings.stream.audio = sound;
    auto stream = std::make_unique<CStrStream>(name, settings, kSide, kSide, "w");
    stream->OpenForWrite();
    return stream;
}

// Tells the two sector forms apart by the subheader, whose four bytes are stored twice at the
// start of a 2336-byte sector. A file too short to hold both copies counts as not of that form.
bool Is2336Form(const Bytes& file) {
    return file.size() >= 8 && std::equal(file.begin(), file.begin() + 4, file.begin() + 4);
}

// Presses Cancel in the first pump after the caption shows the given text.
struct CancelOnCaption : JobCaption, UiServices {
    CConvEngine* engine = nullptr;
    std::string when;
    bool armed = false;
    bool IsWindow() const override { return true; }
    void SetText(std::string_view text) override {
        // Matches the start of the caption only, so "Sound" does not fire on "Video + Sound". An
        // empty text never arms it. Once armed it stays so, and each later pump asks for a cancel
        // again.
        if (!when.empty() && text.substr(0, when.size()) == when)
            armed = true;
    }
    void PumpMessages() override {
        if (armed)
            engine->m_cancel = true;
    }
};

class VideoJob : public ::testing::Test {
protected:
    void SetUp() override {
        // The output has a directory of its own, so that clip.avi and ref.xa, written one level
        // up, do not show in Listing(out).
        fs::create_directories(out);
        ui.engine = &engine;
        SetUiServices(&ui);
        engine.m_caption = &ui;
    }
    void TearDown() override { SetUiServices(nullptr); }

    // Both source and writer are local, so the target is closed when the status comes back.
    JobStatus Convert(bool sourceSound, bool targetSound, const std::string& target) {
        Clip source(sourceSound);
        auto stream = StrTarget(target, targetSound);
        return engine.ConvertVideo(source, *stream);
    }

    TempDir dir{"video_job"};
    fs::path out = dir.Path() / "out";
    std::string target = (out / "movie.str").string();
    CConvEngine engine;
    CancelOnCaption ui;
    WarningCapture warnings;
};

TEST_F(VideoJob, SoundAndVideoAreInterleavedIntoTheTargetAndNoTemporaryFileStays) {
    ASSERT_EQ(Convert(true, true, target), JobStatus::Done);
    EXPECT_TRUE(warnings.Texts().empty());
    EXPECT_EQ(Listing(out), Strings{"movie.str"});

    // The sound as the sound loop makes it on its own.
    {
        // A new Clip, because the one used by Convert has already given out its sound.
        Clip clip(true);
        CXaFormat xa((dir / "ref.xa").c_str(), kRate, 2, 16, 0);
        ASSERT_EQ(engine.SoundLoop(clip, xa), JobStatus::Done);
    }
    const Bytes ref = ReadAll(dir / "ref.xa");
    ASSERT_GT(ref.size(), 0u);

    const Bytes file = ReadAll(target);
    ASSERT_TRUE(Is2336Form(file));
    ASSERT_EQ(file.size() % kRaw, 0u);
    Bytes sound;
    // Sectors 7, 15, 23 and so on carry sound. Double speed reads 150 sectors a second, so one in
    // 8 gives 18.75, and at 2016 stereo frames a sector that is exactly 37800 a second. The
    // sectors between hold video or are filled with zeros.
    for (std::size_t k = 0; k < file.size() / kRaw; ++k) {
        const auto sector = file.begin() + static_cast<std::ptrdiff_t>(k * kRaw);
        if (k % 8 == 7)
            sound.insert(sound.end(), sector, sector + kRaw);
        else
            EXPECT_TRUE(sector[2] == 0x48 ||
                        std::all_of(sector, sector + kRaw, [](auto b) { return b == 0; }))
                << "sector " << k;
    }
    // The sound sectors must match byte for byte, subheaders included, with none lost, added or
    // out of order.
    EXPECT_EQ(sound, ref);

    CStrStream back(target, MMIO_ALLOCBUF, false, std::make_unique<CStrVideoHeader>());
    ASSERT_FALSE(back.IsBad());
    EXPECT_EQ(back.GetFrameCount(), kFrames);
    CDynArray bits;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(kFrames); ++i)
        EXPECT_GT(back.ReadRawFrame(bits, i), 0u) << "frame " << i;
}

TEST_F(VideoJob, AnAviFileWithAndWithoutSound) {
    for (bool sound : {true, false}) {
        SCOPED_TRACE(sound ? "with sound" : "without sound");
        WriteAvi(dir / "clip.avi", sound);
        CAviFile avi(dir / "clip.avi", "r");
        ASSERT_FALSE(avi.IsBad());
        ASSERT_EQ(avi.HasAudio(), sound);
        // The target asks for sound in both rounds, so the source alone decides which sector form
        // results.
        auto stream = StrTarget(target, true);
        ASSERT_EQ(engine.ConvertVideo(avi, *stream), JobStatus::Done);
        // Closes the target before it is listed and read.
        stream.reset();
        EXPECT_EQ(Listing(out), Strings{"movie.str"});
        EXPECT_EQ(Is2336Form(ReadAll(target)), sound);
        CStrStream back(target, MMIO_ALLOCBUF, false, std::make_unique<CStrVideoHeader>());
        EXPECT_EQ(back.GetFrameCount(), kFrames);
    }
    EXPECT_TRUE(warnings.Texts().empty());
}

// Sound missing on either side is enough to skip the sound and interleave stages, which shows in
// the 2048-byte sectors.
TEST_F(VideoJob, WithoutSoundOnBothSidesTheFrameJobAloneRuns) {
    struct {
        bool sourceSound, targetSound;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sourceSound) + std::to_string(c.targetSound));
        ASSERT_EQ(Convert(c.sourceSound, c.targetSound, target), JobStatus::Done);
        EXPECT_EQ(Listing(out), Strings{"movie.str"});
        const Bytes file = ReadAll(target);
        EXPECT_FALSE(Is2336Form(file));
        EXPECT_EQ(file.size() % 2048, 0u);
        // Removed so that the next case cannot pass on the file left by this one.
        fs::remove(target);
    }
}

// By the time the sound starts the frame job has run, so its temporary stream has to be cleaned up
// as well.
TEST_F(VideoJob, CancelDuringTheSoundLeavesNeitherTargetNorTemporaryFiles) {
    ui.when = "Sound";
    EXPECT_EQ(Convert(true, true, target), JobStatus::Cancelled);
    EXPECT_TRUE(Listing(out).empty());
}

TEST_F(VideoJob, CancelDuringTheInterleaveKeepsThePartialTargetOnly) {
    ui.when = "Video + Sound";
    EXPECT_EQ(Convert(true, true, target), JobStatus::Cancelled);
    EXPECT_EQ(Listing(out), Strings{"movie.str"});
    // The cancel is seen after the first sector, which stays in the file.
    EXPECT_EQ(ReadAll(target).size(), kRaw);
}

// The temporary names are unique to the run: files under the plain names, whatever
// they are, are neither taken over nor removed, and a source or target may carry
// such a name.
TEST_F(VideoJob, FilesUnderThePlainTemporaryNamesAreLeftAlone) {
    std::ofstream(out / "tovxtmp.str") << "an older stream";
    std::ofstream(out / "tovxtmp.xa") << "older sound";
    ASSERT_EQ(Convert(true, true, target), JobStatus::Done);
    EXPECT_EQ(Listing(out), (Strings{"movie.str", "tovxtmp.str", "tovxtmp.xa"}));
    EXPECT_TRUE(Is2336Form(ReadAll(target)));
    EXPECT_EQ(ReadAll(out / "tovxtmp.str"),
              Bytes({'a', 'n', ' ', 'o', 'l', 'd', 'e', 'r', ' ', 's', 't', 'r', 'e', 'a', 'm'}));
    fs::remove(out / "tovxtmp.str");
    fs::remove(out / "tovxtmp.xa");
    fs::remove(target);

    // Here the target itself has the plain temporary name, so a temporary file of that name would
    // collide with it.
    const std::string named = (out / "tovxtmp.str").string();
    EXPECT_EQ(Convert(true, true, named), JobStatus::Done);
    EXPECT_EQ(Listing(out), Strings{"tovxtmp.str"});
    EXPECT_TRUE(Is2336Form(ReadAll(named)));
    EXPECT_TRUE(warnings.Texts().empty());
}

TEST_F(VideoJob, ATargetWithoutDirectoryKeepsItsTemporaryFilesInTheCurrentOne) {
    const fs::path before = fs::current_path();
    // The current directory belongs to the whole process, so it is put back before the results are
    // checked.
    fs::current_path(out);
    const JobStatus ok = Convert(true, true, "movie.str");
    const Strings listing = Listing(out);
    fs::current_path(before);
    EXPECT_EQ(ok, JobStatus::Done);
    EXPECT_EQ(listing, Strings{"movie.str"});
}

// out/none does not exist, so the target cannot be opened. The job stops there with a single
// warning and leaves nothing behind.
TEST_F(VideoJob, AFailedFrameJobTouchesNoSound) {
    EXPECT_EQ(Convert(true, true, (out / "none/movie.str").string()), JobStatus::Failed);
    EXPECT_EQ(warnings.Texts(), Strings{"Cannot open " + (out / "none/movie.str").string()});
    EXPECT_TRUE(Listing(out).empty());
}

// The name after the last separator of either kind is replaced: "a\b/movie.str" is cut at the
// slash, not the backslash. The separator itself stays, which keeps "/movie.str" in the root, and
// a target without one gives the bare name.
TEST(TemporaryPath, GoesIntoTheTargetsDirectory) {
    struct {
        const char* target;
        const char* path;
    } cases[] = {{"out/movie.str", "out/tovxtmp.xa"},
                 {"C:\\clip\\movie.str", "C:\\clip\\tovxtmp.xa"},
                 {"a\\b/movie.str", "a\\b/tovxtmp.xa"},
                 {"/movie.str", "/tovxtmp.xa"},
                 {"movie.str", "tovxtmp.xa"}};
    for (const auto& c : cases)
        EXPECT_EQ(TemporaryPath(c.target, "tovxtmp.xa"), c.path) << c.target;
}

} // namespace
