/*
 * Encodes small generated WAVE files to XA through SoundLoop and ConvertSound, then checks the
 * status, the bytes written, the warnings and the boxes. WriteWav makes the source in the test's
 * own directory, Encode opens reader and writer for one job and destroys both on return, and
 * ReadAll then looks at the finished file. Gauge and caption calls go into one shared log, but
 * only in tests that call Lend first.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/conv_engine.h"
#include "job_recorders.h"
#include "media/temp_dir.h"
#include "media/warning_capture.h"
#include "media/wav_reader.h"
#include "media/xa_format.h"
#include "platform/file_size_limit.h"
#include "platform/mmio.h"
#include "platform/riff_bytes.h"
#include "platform/ui_services.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

constexpr std::size_t kXaSector = 2336;
constexpr std::uint32_t kWriteFlags = MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF;

// A file that cannot be opened also gives an empty result, so a test that expects an empty file
// has to check separately that it exists.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A 16-bit PCM WAVE file of the given interleaved samples.
void WriteWav(const std::string& path, std::uint16_t channels, std::uint32_t rate,
              const std::vector<std::int16_t>& samples) {
    // The header takes 44 bytes: 12 for RIFF and WAVE, 24 for the fmt chunk, 8 for the data
    // chunk's head. The RIFF size leaves out its own first 8 bytes, hence 36 + data. For 37800
    // mono samples data is 75600, the RIFF size 75636 and the file 75644 bytes.
    const auto data = static_cast<std::uint32_t>(samples.size() * 2);
    Bytes b(44 + data);
    std::memcpy(b.data(), "RIFF", 4);
    StoreLe32(b.data() + 4, 36 + data);
    std::memcpy(b.data() + 8, "WAVEfmt ", 8);
    StoreLe32(b.data() + 16, 16);
    StoreLe16(b.data() + 20, 1);
    StoreLe16(b.data() + 22, channels);
    StoreLe32(b.data() + 24, rate);
    StoreLe32(b.data() + 28, rate * channels * 2);
    StoreLe16(b.data() + 32, static_cast<std::uint16_t>(channels * 2));
    StoreLe16(b.data() + 34, 16);
    std::memcpy(b.data() + 36, "data", 4);
    StoreLe32(b.data() + 40, data);
    for (std::size_t i = 0; i < samples.size(); ++i)
        StoreLe16(b.data() + 44 + 2 * i, static_cast<std::uint16_t>(samples[i]));
    // The stream is a temporary, closed at the end of this statement, so the file is complete when
    // the function returns.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A second of a tone, one sample per frame.
std::vector<std::int16_t> Tone(std::size_t frames) {
    std::vector<std::int16_t> s(frames);
    for (std::size_t i = 0; i < frames; ++i)
        s[i] = static_cast<std::int16_t>(8000 * std::sin(static_cast<double>(i) * 0.05));
    return s;
}

// Puts each sample into both channels: {1, 2} becomes {1, 1, 2, 2}.
std::vector<std::int16_t> Doubled(const std::vector<std::int16_t>& mono) {
    std::vector<std::int16_t> s;
    for (std::int16_t v : mono)
        s.insert(s.end(), {v, v});
    return s;
}

// Requests a cancel at one chosen pump. The count runs up from 0, so the default of -1 is not
// reached and the job runs through. It is not reset between jobs of the same test.
struct JobUi : UiServices {
    CConvEngine* engine = nullptr;
    Strings boxes;
    int cancelAtPump = -1;
    int pumps = 0;
    void PumpMessages() override {
        if (++pumps == cancelAtPump)
            engine->m_cancel = true;
    }
    int MessageBox(WindowHandle, std::string_view text, std::string_view caption,
                   unsigned) override {
        boxes.push_back(std::string(caption) + ": " + std::string(text));
        return IDOK;
    }
};

class SoundJob : public ::testing::Test {
protected:
    void SetUp() override {
        ui.engine = &engine;
        gauge.log = caption.log = &log;
        SetUiServices(&ui);
    }
    void TearDown() override { SetUiServices(nullptr); }
    // Separate from SetUp so that the other tests run the job without a gauge or caption.
    void Lend() {
        engine.m_gauge = &gauge;
        engine.m_caption = &caption;
    }
    // The flags go to both constructors, but a bad path is reported by the status of SoundLoop,
    // not here. The target is destroyed before the source.
    JobStatus Encode(const std::string& wav, const std::string& xa, std::uint32_t rate,
                     std::uint16_t channels) {
        CWavReader source(wav.c_str(), MMIO_ALLOCBUF);
        CXaFormat target(xa.c_str(), rate, channels, 16, kWriteFlags);
        return engine.SoundLoop(source, target);
    }

    TempDir dir{"sound_job"};
    CConvEngine engine;
    JobUi ui;
    Strings log;
    test_support::Gauge gauge;
    test_support::Caption caption;
    WarningCapture warnings;
};

TEST_F(SoundJob, MonoSourceIsMadeStereoWithTheGaugeOverTheSourceBytes) {
    const std::vector<std::int16_t> mono = Tone(37800);
    WriteWav(dir / "mono.wav", 1, 37800, mono);
    WriteWav(dir / "stereo.wav", 2, 37800, Doubled(mono));
    Lend();
    engine.m_cancel = true; // a request left from before the job is forgotten
    ASSERT_EQ(Encode(dir / "mono.wav", dir / "mono.xa", 37800, 2), JobStatus::Done);
    EXPECT_TRUE(warnings.Texts().empty());
    EXPECT_TRUE(ui.boxes.empty());

    const Bytes xa = ReadAll(dir / "mono.xa");
    ASSERT_GT(xa.size(), 0u);
    EXPECT_EQ(xa.size() % kXaSector, 0u);
    // The four-byte XA subheader is stored twice in a row at the start of a sector.
    EXPECT_EQ(Bytes(xa.begin(), xa.begin() + 8), (Bytes{1, 1, 0x64, 1, 1, 1, 0x64, 1}));
    // The same sound given as stereo encodes to the same file.
    ASSERT_EQ(Encode(dir / "stereo.wav", dir / "stereo.xa", 37800, 2), JobStatus::Done);
    EXPECT_EQ(xa, ReadAll(dir / "stereo.xa"));

    // The first run's steps: 75600 source bytes in blocks of 8192.
    std::erase(log, "invalidate");
    // The log holds both runs, so the checks count from its start. 75600 bytes make nine full
    // blocks (73728) and a rest of 1872, thus ten positions at entries 2 to 11. Entry 11 is the
    // last of them, followed by the gauge going back to 0 and the caption being emptied. Removing
    // the "invalidate" entries is what makes these indexes hold.
    const auto first = log.begin();
    EXPECT_EQ(first[0], "range 0..75600");
    EXPECT_EQ(first[1], "caption 'Sound'");
    EXPECT_EQ(first[2], "pos 8192");
    const Strings tail = {"pos 75600", "pos 0", "caption ''"};
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), first + 11)) << first[11];
}

// The rates differ too (37800 into 18900), yet the channel count is what gets reported. The file
// exists but is empty: the target is opened before the refusal, and no sector is written.
TEST_F(SoundJob, StereoIntoMonoIsRefusedWithOneBoxAndAnEmptyFile) {
    WriteWav(dir / "stereo.wav", 2, 37800, Tone(4000));
    EXPECT_EQ(Encode(dir / "stereo.wav", dir / "out.xa", 18900, 1), JobStatus::Failed);
    EXPECT_EQ(ui.boxes, Strings{"Warning: Cannot convert from STEREO to MONO with this version."});
    EXPECT_TRUE(warnings.Texts().empty());
    EXPECT_TRUE(std::filesystem::exists(dir / "out.xa"));
    EXPECT_EQ(ReadAll(dir / "out.xa").size(), 0u);
}

TEST_F(SoundJob, CancelStopsAfterTheBlockAndFinishesTheFile) {
    WriteWav(dir / "mono.wav", 1, 37800, Tone(37800));
    // The request comes in the second pump, by which time two blocks of 8192 bytes have been read;
    // both are still encoded.
    ui.cancelAtPump = 2;
    Lend();
    EXPECT_EQ(Encode(dir / "mono.wav", dir / "out.xa", 37800, 2), JobStatus::Cancelled);
    const Bytes xa = ReadAll(dir / "out.xa");
    // Two blocks of 4096 mono samples, 2016 a sector: padded to five sectors.
    EXPECT_EQ(xa.size(), 5 * kXaSector);
    // The caption is emptied after a cancel as well as after a full run.
    EXPECT_EQ(log.back(), "caption ''");
}

TEST_F(SoundJob, FailsWhenTheXaFileCannotBeWrittenOrIsItsOwnSource) {
    WriteWav(dir / "mono.wav", 1, 37800, Tone(37800));
    // The directory "none" does not exist, so the target cannot be created.
    EXPECT_EQ(Encode(dir / "mono.wav", dir / "none/out.xa", 37800, 2), JobStatus::Failed);
    EXPECT_EQ(warnings.Texts(), Strings{"Cannot open " + dir / "none/out.xa"});

    warnings.Clear();
    const Bytes wav = ReadAll(dir / "mono.wav");
    // The same file under another spelling: comparing the two path strings would not catch it. The
    // unchanged bytes below show that the refusal comes before the file is truncated.
    EXPECT_EQ(Encode(dir / "mono.wav", dir / "./mono.wav", 37800, 2), JobStatus::Failed);
    EXPECT_EQ(warnings.Texts(),
              Strings{"Cannot write " + dir / "./mono.wav" + " over one of its sources"});
    EXPECT_EQ(ReadAll(dir / "mono.wav"), wav);

    warnings.Clear();
    {
        // The block limits the size restriction to this one job. The file can still be opened
        // under it, so the failure shows up as a write error.
        const FileSizeLimit full(0);
        EXPECT_EQ(Encode(dir / "mono.wav", dir / "full.xa", 37800, 2), JobStatus::Failed);
    }
    EXPECT_EQ(warnings.Texts(), Strings{"Write error: Couldn't write " + dir / "full.xa" + "."});

    // No device or FIFO is written into, nor waited on.
    warnings.Clear();
    EXPECT_EQ(Encode(dir / "mono.wav", "/dev/null", 37800, 2), JobStatus::Failed);
    EXPECT_EQ(warnings.Texts(), Strings{"Cannot open /dev/null"});
}

TEST_F(SoundJob, ConvertSoundOpensBothFilesByFormatName) {
    WriteWav(dir / "mono.wav", 1, 37800, Tone(37800));
    ASSERT_EQ(engine.ConvertSound(dir / "mono.wav", "wav", dir / "out.xa", "xa"), JobStatus::Done);
    ASSERT_EQ(Encode(dir / "mono.wav", dir / "ref.xa", 37800, 2),
              JobStatus::Done); // the XA settings' default
    EXPECT_EQ(ReadAll(dir / "out.xa"), ReadAll(dir / "ref.xa"));

    // A file the factory cannot open fails the job; nothing escapes it.
    struct {
        std::string source, format;
        Strings texts;
    } cases[] = {{dir / "none.wav", "wav", {"Cannot open \"" + dir / "none.wav" + "\""}},
                 {dir / "mono.wav", "mp3", {}}};
    for (const auto& c : cases) {
        warnings.Clear();
        // Starts as Done so that an exception, which would leave it unassigned, also fails the
        // status check.
        JobStatus ok = JobStatus::Done;
        EXPECT_NO_THROW(ok = engine.ConvertSound(c.source, c.format, dir / "new.xa", "xa"));
        EXPECT_EQ(ok, JobStatus::Failed);
        EXPECT_EQ(warnings.Texts(), c.texts);
        EXPECT_FALSE(std::filesystem::exists(dir / "new.xa"));
    }
}

TEST_F(SoundJob, FailedObjectsEndTheJobBeforeAnything) {
    CWavReader missing((dir / "none.wav").c_str(), MMIO_ALLOCBUF);
    // Constructing the target creates no file yet; the loop must notice the bad source before it
    // opens the target.
    CXaFormat target((dir / "out.xa").c_str(), 37800, 2, 16, kWriteFlags);
    EXPECT_EQ(engine.SoundLoop(missing, target), JobStatus::Failed);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.xa"));
}

} // namespace
