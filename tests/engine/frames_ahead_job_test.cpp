// Video jobs into STR streams and BS sequences write the same files and say the same
// things whether the encoder works on the calling thread alone or encodes the frames
// read ahead on threads of its own, and whichever layout the source stores.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "codec/camera_frames.h"
#include "codec/dib_frames.h"
#include "codec/encoder_threads.h"
#include "codec/kova_tables.h"
#include "codec/step_aside_phases.h"
#include "engine/conv_engine.h"
#include "media/bs_seq.h"
#include "media/str_stream.h"
#include "media/temp_dir.h"
#include "media/warning_capture.h"
#include "platform/warning.h"
#include "words/script_keywords.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kWidth = 160, kHeight = 120, kFrames = 90;

// Camera-like frames, the one at brokenAt unreadable, stored as packed RGB24 or as DIBs;
// a clip gives only the layout it stores, so that a job which asked it for the other
// would fail. DIBs are only copied in, as from an AVI file (read ahead without a reader
// thread, or on any thread where the clip says so); packed frames go the reader's road.
class CameraClip : public CMovVideo {
public:
    CameraClip(int brokenAt, FrameLayout stored, bool anyThread = false)
        : CMovVideo("clip.avi", kWidth, kHeight), m_broken(brokenAt), m_stored(stored),
          m_anyThread(anyThread) {
        SetFrameCount(kFrames);
    }
    bool ReadsFramesOnAnyThread(FrameLayout layout) override {
        return m_anyThread && ReadsStoredBytes(layout);
    }
    bool ReadStoredFrame(FrameLayout layout, std::uint8_t* into, std::int32_t index) override {
        if (std::this_thread::get_id() != m_made)
            ++readsElsewhere;
        if (!ReadsFramesOnAnyThread(layout) || Broken(index))
            return false;
        const Bytes& f = Frames(layout)[static_cast<std::size_t>(index)];
        std::copy(f.begin(), f.end(), into);
        return true;
    }
    std::atomic<unsigned> readsElsewhere{0}; // frames read off the thread that made the clip
    bool GetFrame(CDynArray& frame, std::int32_t index) override {
        return Read(FrameLayout::kRgb24, frame, index);
    }
    bool GetFrameDib(CDynArray& frame, std::int32_t index) override {
        return Read(FrameLayout::kDib24, frame, index);
    }
    FrameLayout StoredLayout() override { return m_stored; }
    bool ReadsStoredBytes(FrameLayout layout) override {
        return layout == m_stored && m_stored == FrameLayout::kDib24;
    }

private:
    static const std::vector<Bytes>& Frames(FrameLayout layout) {
        static const std::vector<Bytes> rgb = [] {
            std::vector<Bytes> made;
            for (unsigned i = 0; i < kFrames; ++i)
                made.push_back(camera_frames::CameraFrame(kWidth, kHeight, i));
            return made;
        }();
        static const std::vector<Bytes> dib = [] {
            std::vector<Bytes> made;
            for (const Bytes& f : rgb)
                made.push_back(dib_frames::DibOf(f, kWidth, kHeight));
            return made;
        }();
        return layout == FrameLayout::kDib24 ? dib : rgb;
    }
    bool Read(FrameLayout layout, CDynArray& frame, std::int32_t index) {
        const Bytes& f = Frames(layout)[static_cast<std::size_t>(index)];
        if (layout != m_stored || Broken(index) ||
            !frame.Grow(static_cast<std::uint32_t>(f.size())))
            return false;
        std::copy(f.begin(), f.end(), frame.Data());
        return true;
    }

    // Said on the thread that reads it, and so held until its turn.
    bool Broken(std::int32_t index) const {
        if (index == m_broken)
            ReportWarningText("clip.avi: frame %d is damaged", index);
        return index == m_broken;
    }

    int m_broken;
    FrameLayout m_stored;
    bool m_anyThread;
    std::thread::id m_made = std::this_thread::get_id();
};

std::map<std::string, Bytes> Files(const fs::path& dir) {
    std::map<std::string, Bytes> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        files[e.path().filename().string()] = Bytes(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

struct JobRun {
    std::map<std::string, Bytes> files;
    std::vector<std::string> warnings;
    JobStatus status;
    std::uint64_t takenFromAhead;
    unsigned readsElsewhere;
};

enum class Writer { kStrWithSound, kStrLimit, kBs };

JobRun Convert(Writer kind, int brokenAt, unsigned threads,
               FrameLayout stored = FrameLayout::kRgb24, bool anyThread = false) {
    SetEncoderThreadLimit(threads);
    TempDir dir("ahead");
    JobRun run;
    {
        WarningCapture warnings;
        CameraClip source(brokenAt, stored, anyThread);
        std::unique_ptr<CMovVideo> target;
        auto& report = DefaultScriptWordErrorReporter();
        if (kind == Writer::kBs) {
            auto bs = std::make_unique<CBsSeq>(CMovBase::ToModeWithSound,
                                               std::vector<std::string>{dir / "a0001.bs", "x2",
                                                                        "15fps", "1", "2", "FALSE",
                                                                        "37.8KHz", "Stereo"},
                                               report);
            target = std::move(bs);
        } else {
            const std::vector<std::string> words =
                kind == Writer::kStrLimit
                    ? std::vector<std::string>{dir / "out.str", "9000bytes", "FixedFrameSize", "3"}
                    : std::vector<std::string>{dir / "out.str", "x2",      "15fps", "1", "2",
                                               "FALSE",         "37.8KHz", "Stereo"};
            auto str = std::make_unique<CStrStream>(
                kind == Writer::kStrLimit ? CMovBase::ToLimit : CMovBase::ToModeWithSound, words,
                report);
            target = std::move(str);
        }
        target->SetWidth(kWidth);
        target->SetHeight(kHeight);
        if (auto* str = dynamic_cast<CStrStream*>(target.get())) {
            EXPECT_TRUE(str->OpenForWrite());
        }
        run.status = Engine().ConvertFrames(source, *target);
        if (auto* str = dynamic_cast<CStrStream*>(target.get())) {
            run.takenFromAhead = str->Codec().FramesTakenFromAhead();
            str->Close();
        } else {
            run.takenFromAhead = dynamic_cast<CBsSeq&>(*target).Codec().FramesTakenFromAhead();
        }
        run.warnings = warnings.Texts();
        run.readsElsewhere = source.readsElsewhere;
    }
    run.files = Files(fs::path(dir / "x").parent_path());
    SetEncoderThreadLimit(0);
    return run;
}

TEST(FramesAheadJob, TheFilesAndMessagesOfOneThread) {
    KovaSetDefaultTables();
    Engine() = CConvEngine();
    for (Writer kind : {Writer::kStrWithSound, Writer::kStrLimit, Writer::kBs})
        for (int brokenAt : {-1, 61}) {
            const JobRun single = Convert(kind, brokenAt, 1);
            const JobRun ahead = Convert(kind, brokenAt, 4);
            const int why = static_cast<int>(kind) * 100 + brokenAt;
            EXPECT_EQ(single.status, brokenAt < 0 ? JobStatus::Done : JobStatus::Failed) << why;
            EXPECT_FALSE(single.files.empty()) << why;
            EXPECT_EQ(ahead.files, single.files) << why;
            EXPECT_EQ(ahead.warnings, single.warnings) << why;
            EXPECT_EQ(ahead.status, single.status) << why;
            EXPECT_EQ(single.takenFromAhead, 0u);
            EXPECT_GT(ahead.takenFromAhead, kFrames / 2) << why;
        }
}

// A source that stores DIBs hands them to the encoder as they are, with one thread or
// several (read ahead on the job's thread), and the files and messages are those of its
// frames as packed RGB24 read by a reader thread.
TEST(FramesAheadJob, DibFramesGiveTheFilesOfPackedRgbFrames) {
    KovaSetDefaultTables();
    Engine() = CConvEngine();
    for (Writer kind : {Writer::kStrWithSound, Writer::kStrLimit, Writer::kBs})
        for (int brokenAt : {-1, 61}) {
            const JobRun rgb = Convert(kind, brokenAt, 1);
            const int why = static_cast<int>(kind) * 100 + brokenAt;
            for (unsigned threads : {1u, 4u}) {
                const JobRun dib = Convert(kind, brokenAt, threads, FrameLayout::kDib24);
                EXPECT_EQ(dib.status, rgb.status) << why << " " << threads;
                EXPECT_EQ(dib.files, rgb.files) << why << " " << threads;
                EXPECT_EQ(dib.warnings, rgb.warnings) << why << " " << threads;
                if (threads > 1) {
                    EXPECT_GT(dib.takenFromAhead, kFrames / 2) << why;
                }
            }
        }
}

// Where the clip reads its frames on any thread, the threads that encode frames ahead
// read them, and the job's thread those left to it at their turn: also where helpers
// step aside now and then and leave the job's thread to read and encode on its own.
// The files and messages are those of one thread, the frame that cannot be read
// included, whichever thread came to read it.
TEST(FramesAheadJob, FramesReadByTheThreadsThatEncodeThemGiveTheFilesOfOneThread) {
    KovaSetDefaultTables();
    Engine() = CConvEngine();
    for (Writer kind : {Writer::kStrWithSound, Writer::kStrLimit, Writer::kBs})
        for (int brokenAt : {-1, 61}) {
            const JobRun single = Convert(kind, brokenAt, 1, FrameLayout::kDib24, true);
            const int why = static_cast<int>(kind) * 100 + brokenAt;
            EXPECT_EQ(single.readsElsewhere, 0u) << why;
            for (const bool crowded : {false, true}) {
                std::optional<step_aside_phases::CrowdedNowAndThenScope> phases;
                if (crowded)
                    phases.emplace();
                else
                    HelperStepAside::SetShareForTests([] { return 1.0; });
                const JobRun ahead = Convert(kind, brokenAt, 4, FrameLayout::kDib24, true);
                if (!crowded)
                    HelperStepAside::SetShareForTests(nullptr);
                EXPECT_EQ(ahead.status, single.status) << why << crowded;
                EXPECT_EQ(ahead.files, single.files) << why << crowded;
                EXPECT_EQ(ahead.warnings, single.warnings) << why << crowded;
                EXPECT_GT(ahead.takenFromAhead, kFrames / 2) << why << crowded;
                if (!crowded) {
                    EXPECT_GT(ahead.readsElsewhere, kFrames / 8) << why;
                }
            }
        }
}

// Frames wider than the encoder takes: the first encode says so, and the frame fails.
// With threads the codec is set up before the first frame is announced, so that the
// frames after it run ahead from the start; a setup that fails there says nothing, and
// the job says what one thread says, in the same order.
TEST(FramesAheadJob, AFrameSizeTheEncoderRefusesIsReportedAsByOneThread) {
    constexpr std::uint32_t kWide = 65530, kHigh = 2;
    class WideClip : public CMovVideo {
    public:
        WideClip() : CMovVideo("wide.avi", kWide, kHigh) { SetFrameCount(3); }
        bool GetFrame(CDynArray& frame, std::int32_t) override {
            if (!frame.Grow(3 * kWide * kHigh))
                return false;
            std::fill_n(frame.Data(), 3 * kWide * kHigh, std::uint8_t{77});
            return true;
        }
    };
    KovaSetDefaultTables();
    Engine() = CConvEngine();
    auto run = [](Writer kind, unsigned threads) {
        SetEncoderThreadLimit(threads);
        TempDir dir("wide");
        std::vector<std::string> said;
        {
            WarningCapture warnings;
            WideClip source;
            auto& report = DefaultScriptWordErrorReporter();
            const std::vector<std::string> words = {"x2",    "15fps",   "1",     "2",
                                                    "FALSE", "37.8KHz", "Stereo"};
            std::unique_ptr<CMovVideo> target;
            if (kind == Writer::kBs) {
                std::vector<std::string> bsWords = {dir / "w0001.bs"};
                bsWords.insert(bsWords.end(), words.begin(), words.end());
                target = std::make_unique<CBsSeq>(CMovBase::ToModeWithSound, bsWords, report);
            } else {
                std::vector<std::string> strWords = {dir / "w.str"};
                strWords.insert(strWords.end(), words.begin(), words.end());
                target = std::make_unique<CStrStream>(CMovBase::ToModeWithSound, strWords, report);
            }
            target->SetWidth(kWide);
            target->SetHeight(kHigh);
            if (auto* str = dynamic_cast<CStrStream*>(target.get())) {
                EXPECT_TRUE(str->OpenForWrite());
            }
            EXPECT_EQ(Engine().ConvertFrames(source, *target), JobStatus::Failed);
            said = warnings.Texts();
        }
        SetEncoderThreadLimit(0);
        return said;
    };
    for (Writer kind : {Writer::kStrWithSound, Writer::kBs}) {
        const std::vector<std::string> single = run(kind, 1);
        ASSERT_FALSE(single.empty());
        EXPECT_EQ(single[0], "Cannot encode a frame of 65530 x 2 pixels.");
        EXPECT_EQ(run(kind, 4), single) << static_cast<int>(kind);
    }
}

} // namespace
