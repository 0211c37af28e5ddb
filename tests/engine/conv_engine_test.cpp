/*
 * Runs the conversion engine's frame loop, its warnings and its job flags against fakes and
 * compares what happened, in order, with what is expected. A fake source fills each frame with its
 * number, and a fake target, the user interface, the gauge and the caption write to one shared
 * list of strings, so a single comparison covers the order of writes, progress steps, message
 * pumping and warnings. The engine, the UI services and the codec tables are global, so the
 * fixture resets them around each of its tests. The last two tests check the quantiser matrices
 * directly, without an engine.
 */
#include "engine/conv_engine.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "codec/kova_tables.h"
#include "codec/late_frame.h"
#include "engine/q_matrix.h"
#include "media/mov_base.h"
#include "platform/build_variant.h"
#include "platform/ui_services.h"
#include "platform/warning.h"

#include "job_recorders.h"

namespace {

using Strings = std::vector<std::string>;

// A source of n frames of 2 x 1 pixels whose bytes are the frame number.
class FakeSource : public CMovVideo {
public:
    // The name is used in the message about an unreadable frame, which a test below compares word
    // for word. A source made bad is refused by the engine before any frame is read.
    explicit FakeSource(std::uint32_t frames, bool bad = false) {
        m_fileName = "no/such/clip.avi";
        SetWidth(2);
        SetHeight(1);
        SetFrameCount(frames);
        if (bad)
            SetBad();
    }
    bool GetFrame(CDynArray& frame, std::int32_t index) override { return Read(frame, index, 0); }
    // A DIB's bytes are 100 more, to tell the two apart.
    bool GetFrameDib(CDynArray& frame, std::int32_t index) override {
        return Read(frame, index, 100);
    }
    // The source's own layout decides, together with the target's TakesLayout, whether frames
    // travel as DIB or as RGB24.
    FrameLayout StoredLayout() override { return stored; }
    bool ReadsStoredBytes(FrameLayout) override { return plainReads || anyThread; }
    // A source readable on any thread also answers yes to ReadsStoredBytes, so anyThread alone is
    // enough to set up that case.
    bool ReadsFramesOnAnyThread(FrameLayout) override { return anyThread; }
    // The array is built over the caller's 8 bytes so that Read serves this path too; Read asks
    // for no more than those 8.
    bool ReadStoredFrame(FrameLayout layout, std::uint8_t* into, std::int32_t index) override {
        CDynArray frame(into, 8);
        return Read(frame, index, layout == FrameLayout::kDib24 ? 100 : 0);
    }
    // Filled by whichever thread reads, without a lock, so reads must not overlap; the fake target
    // keeps to this by joining each thread before it starts the next.
    std::vector<int> reads;
    // Frame indices count from 0, so -1 matches no frame and leaves the failure or warning off.
    int failReadAt = -1;
    int warnReadAt = -1;
    FrameLayout stored = FrameLayout::kRgb24;
    bool plainReads = false;        // frames read ahead on the job's thread, without a reader
    bool anyThread = false;         // frames read ahead by whichever thread needs them first
    std::vector<bool> readOnCaller; // each read, whether on the thread that made the source
    // Taken when the source is built, so a test must build it on the thread that then calls
    // ConvertFrames.
    const std::thread::id caller = std::this_thread::get_id();

private:
    // Notes the read before it can fail, so a failed attempt is in the list as well. The warning
    // comes before the failure, which lets one frame do both.
    bool Read(CDynArray& frame, std::int32_t index, int add) {
        reads.push_back(index);
        readOnCaller.push_back(std::this_thread::get_id() == caller);
        if (index == warnReadAt)
            ReportWarning(("reading frame " + std::to_string(index)).c_str());
        if (index == failReadAt || !frame.Grow(8))
            return false;
        // Frame 2 becomes eight bytes of 2, or of 102 as a DIB, so the first byte alone tells a
        // log line both the frame and its layout.
        std::memset(frame.Data(), index + add, 8);
        return true;
    }
};

std::string LayoutName(FrameLayout layout) {
    return layout == FrameLayout::kDib24 ? "dib" : "rgb";
}

// Logs into the list it is given instead of writing a file. That list must outlive the target, as
// only a reference is kept.
class FakeTarget : public CMovVideo {
public:
    explicit FakeTarget(Strings& log, bool bad = false) : m_log(log) {
        m_fileName = "out.str";
        if (bad)
            SetBad();
    }
    bool WriteFrame(const CDynArray& frame, std::uint32_t bytes, std::int32_t index) override {
        return Write("write ", frame, bytes, index);
    }
    // RGB24 is accepted whatever the settings, which gives the engine a layout to fall back on
    // when the source stores DIBs.
    bool TakesLayout(FrameLayout layout) override {
        return takesDib || layout == FrameLayout::kRgb24;
    }
    bool WriteFrameIn(FrameLayout layout, const CDynArray& frame, std::uint32_t bytes,
                      std::int32_t index) override {
        if (takesDib && layout == FrameLayout::kDib24)
            return Write("write dib ", frame, bytes, index);
        return CMovVideo::WriteFrameIn(layout, frame, bytes, index);
    }
    std::uint32_t FramesAhead() override { return ahead; }
    // Logs the first byte of each frame offered ahead, as in "announce 0: 1 2 3 as rgb". The list
    // stops at the first frame that cannot be read.
    void AnnounceFrames(std::int32_t index, std::span<const CDynArray* const> next,
                        FrameLayout layout, bool lastOnes) override {
        std::string line = "announce " + std::to_string(index) + ":";
        for (const CDynArray* f : next) {
            if (readsOnThreads) {
                // As a thread that encodes the frame ahead reads it.
                bool read = false;
                // The cast to a reference throws if the frame is not a LateFrame, so
                // readsOnThreads may be set only with a source that reads on any thread. Joining
                // at once keeps the reads in order and makes the result visible here.
                std::thread([&] { read = dynamic_cast<const LateFrame&>(*f).ReadIn(); }).join();
                if (!read)
                    break;
            }
            line += " " + std::to_string(f->Data()[0]);
        }
        m_log.push_back(line + " as " + LayoutName(layout) + (lastOnes ? " last" : ""));
    }
    // With filePerFrame the name changes with the index, which is how the engine can tell that
    // each frame makes a file of its own.
    std::string FrameFileName(std::int32_t index) const override {
        return filePerFrame ? "out" + std::to_string(index) + ".bs" : m_fileName;
    }
    int failWriteAt = -1;
    std::uint32_t ahead = 0;
    bool readsOnThreads = false; // reads each frame announced on a thread of its own
    bool takesDib = false;
    bool filePerFrame = false;

private:
    // The line is logged before the outcome is decided, so a write that fails still appears in the
    // log.
    bool Write(const std::string& what, const CDynArray& frame, std::uint32_t bytes,
               std::int32_t index) {
        m_log.push_back(what + std::to_string(index) + " bytes " + std::to_string(bytes) +
                        " first " + std::to_string(frame.Data()[0]));
        return index != failWriteAt;
    }
    Strings& m_log;
};

using test_support::Caption;
using test_support::Gauge;

// Stands in for the message loop and the message box. Its log pointer has no initial value, so it
// must be set before the engine can reach this object.
struct FakeUi : UiServices {
    Strings* log;
    // The pump with this number, counted from 1, sets the cancel flag, as a user's click handled
    // during the pump would. The count starts at 0 and rises, so -1 never matches.
    int cancelAfterPumps = -1;
    int pumps = 0;
    int nestedWarnings = 0;
    void PumpMessages() override {
        log->push_back("pump");
        if (++pumps == cancelAfterPumps)
            Engine().m_cancel = true;
    }
    int MessageBox(WindowHandle, std::string_view text, std::string_view caption,
                   unsigned) override {
        // Logged before the nested refusals, so an outer message would come first. If Warn did not
        // drop those refusals, each would open a box that warns again, without end.
        log->push_back(std::string(caption) + ": " + std::string(text));
        // Another window's refusal while this box is shown.
        for (int i = 0; i < nestedWarnings; ++i)
            Engine().Warn("Cannot convert sound, now.\n");
        return IDOK;
    }
};

// Gives each test a fresh engine and one log shared by all recorders. The engine is lent no gauge
// or caption until a test asks for it, which keeps progress lines out of the other logs.
class EngineJobs : public ::testing::Test {
protected:
    void SetUp() override {
        Engine() = CConvEngine();
        gauge.log = caption.log = ui.log = &log;
        SetUiServices(&ui);
    }
    // The services are withdrawn and the engine replaced while the fixture's members still exist,
    // so neither global keeps a pointer to them. The tables are restored because a test here loads
    // its own.
    void TearDown() override {
        SetUiServices(nullptr);
        Engine() = CConvEngine();
        KovaSetDefaultTables();
    }
    // The engine gets plain pointers to members of the fixture; TearDown drops them by replacing
    // the engine.
    void Lend() {
        Engine().m_gauge = &gauge;
        Engine().m_caption = &caption;
    }
    Strings log;
    Gauge gauge;
    Caption caption;
    FakeUi ui;
};

TEST_F(EngineJobs, StartsWithEveryFlagFreeAndNothingLent) {
    const CConvEngine e;
    EXPECT_TRUE(e.m_check_only);
    EXPECT_EQ(e.m_script_view, nullptr);
    EXPECT_EQ(e.m_gauge, nullptr);
    EXPECT_EQ(e.m_caption, nullptr);
    EXPECT_TRUE(e.m_video_free && e.m_sound_free && e.m_interleave_free);
    EXPECT_FALSE(e.m_cancel);
    EXPECT_FALSE(e.m_in_warn);
}

TEST_F(EngineJobs, OnlyTheOlderBuildLoadsTheBuiltInTablesWhenBuilt) {
    std::uint8_t ones[64];
    std::memset(ones, 1, sizeof ones);
    // The built-in matrix starts with 2, so a first entry that is still 1 shows that building an
    // engine left the tables alone.
    KovaLoadQMatrices(ones, ones);
    { const CConvEngine e; }
    KovaTables t;
    KovaGetTables(&t);
    EXPECT_EQ(t.lumaQ[0], 1);

    BuildVariant older = kTovixBuild;
    older.engineLoadsDefaultTables = true;
    SetCurrentBuild(older);
    { const CConvEngine e; }
    // The build is a global setting, so it goes back before the check, and the tests after this
    // one see the usual build.
    SetCurrentBuild(kTovixBuild);
    KovaGetTables(&t);
    EXPECT_EQ(0, std::memcmp(&t, &KovaDefaultTables(), sizeof t));
}

// The gauge's range runs to the count less one, here 0..-1. The reset of gauge and caption at the
// end comes even though no frame was handled, and messages are not pumped.
TEST_F(EngineJobs, ZeroFrames) {
    Lend();
    FakeSource source(0);
    FakeTarget target(log);
    EXPECT_EQ(Engine().ConvertFrames(source, target), JobStatus::Done);
    EXPECT_TRUE(source.reads.empty());
    EXPECT_EQ(log, (Strings{"range 0..-1", "pos 0", "invalidate", "caption ''"}));
}

// The caption counts the frames finished so far, so it reads 0/1 before the only write. The gauge
// moves after the write, then messages are pumped; the last three entries are the reset at the end
// of the job.
TEST_F(EngineJobs, OneFrame) {
    Lend();
    FakeSource source(1);
    FakeTarget target(log);
    EXPECT_EQ(Engine().ConvertFrames(source, target), JobStatus::Done);
    EXPECT_EQ(log, (Strings{"range 0..0", "caption 'Video(0/1)'", "write 0 bytes 8 first 0",
                            "pos 0", "invalidate", "pump", "pos 0", "invalidate", "caption ''"}));
}

TEST_F(EngineJobs, CancelFromThePumpFinishesTheFrameAndFails) {
    Lend();
    Engine().m_cancel = true; // a request made before the job is forgotten
    // The second pump follows frame 1, so frames 0 and 1 are written in full and frame 2 is not
    // read. The job then reports Cancelled, which is distinct from Failed, and still resets the
    // progress display.
    ui.cancelAfterPumps = 2;
    FakeSource source(5);
    FakeTarget target(log);
    EXPECT_EQ(Engine().ConvertFrames(source, target), JobStatus::Cancelled);
    EXPECT_EQ(source.reads, (std::vector<int>{0, 1}));
    EXPECT_EQ(log,
              (Strings{"range 0..4", "caption 'Video(0/5)'", "write 0 bytes 8 first 0", "pos 0",
                       "invalidate", "pump", "caption 'Video(1/5)'", "write 1 bytes 8 first 1",
                       "pos 1", "invalidate", "pump", "pos 0", "invalidate", "caption ''"}));
}

// Frame 2 is read and its write refused, so frames 3 and 4 are left unread. The status is Failed
// although the flag is the same one a cancel sets.
TEST_F(EngineJobs, FailedWriteEndsTheJobAfterThatFrame) {
    FakeSource source(5);
    FakeTarget target(log);
    target.failWriteAt = 2;
    EXPECT_EQ(Engine().ConvertFrames(source, target), JobStatus::Failed);
    EXPECT_EQ(source.reads, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(Engine().m_cancel); // a failed write sets the cancel flag
}

TEST_F(EngineJobs, AFrameThatCannotBeReadFailsTheJobAndKeepsTheFramesBeforeIt) {
    FakeSource source(5);
    FakeTarget target(log);
    // The message counts frames from 1, so index 3 is reported as frame 4 of 5, and the three
    // frames before it count as written.
    source.failReadAt = 3;
    EXPECT_EQ(Engine().ConvertFrames(source, target), JobStatus::Failed);
    EXPECT_EQ(log, (Strings{"write 0 bytes 8 first 0", "pump", "write 1 bytes 8 first 1", "pump",
                            "write 2 bytes 8 first 2", "pump",
                            "Warning: Video job failed: frame 4 of 5 cannot be read from "
                            "no/such/clip.avi (it is missing); frames written to out.str: 3"}));
}

// A target that uses frames before their turn gets them read ahead, by a reader thread,
// where reads only copy stored bytes on the job's thread, or where the source reads on
// any thread by the threads that use them (here one for each frame announced); yet
// every message, write, pump and the job's end come as without reading ahead, and
// nothing past a frame that cannot be read is read.
TEST_F(EngineJobs, FramesReadAheadChangeNothingButWhenTheyAreRead) {
    struct Case {
        // Each case disturbs one point of the job. In the last, the pump after frame 1 cancels
        // when frames up to 4 may have been read ahead, so frame 4's warning must stay unshown. In
        // {1, 3, -1, -1}, frame 3 may fail early, yet frames 1 and 2 must still be written before
        // the failure is reported.
        int warnReadAt, failReadAt, failWriteAt, cancelAfterPumps;
    };
    enum class Reads { kByReader, kPlain, kOnAnyThread };
    auto isAnnounce = [](const std::string& line) { return line.rfind("announce ", 0) == 0; };
    for (const Reads how : {Reads::kByReader, Reads::kPlain, Reads::kOnAnyThread})
        for (const Case c : {Case{-1, -1, -1, -1},
                             {2, -1, -1, -1},
                             {1, 3, -1, -1},
                             {3, 3, -1, -1},
                             {-1, -1, 1, -1},
                             {4, -1, -1, 2}}) {
            // Index 0 holds the run without reading ahead, the model that the run at index 1 must
            // match.
            Strings logs[2];
            std::vector<int> reads[2];
            std::vector<bool> readOnCaller;
            JobStatus status[2];
            for (int ahead : {0, 1}) {
                log.clear();
                Engine() = CConvEngine();
                ui.pumps = 0;
                ui.cancelAfterPumps = c.cancelAfterPumps;
                FakeSource source(6);
                source.plainReads = how == Reads::kPlain;
                source.anyThread = how == Reads::kOnAnyThread;
                source.warnReadAt = c.warnReadAt;
                source.failReadAt = c.failReadAt;
                FakeTarget target(log);
                target.failWriteAt = c.failWriteAt;
                target.ahead = ahead ? 3 : 0;
                target.readsOnThreads = how == Reads::kOnAnyThread;
                status[ahead] = Engine().ConvertFrames(source, target);
                reads[ahead] = source.reads;
                // Overwritten by each run, so after the loop it describes the run that reads
                // ahead.
                readOnCaller = source.readOnCaller;
                logs[ahead] = log;
            }
            // Each frame is announced with the three after it, short of one not read; the
            // announcements that reach the last frame, and the one after the job, say so.
            const int stop = c.failReadAt >= 0 ? c.failReadAt : 6;
            for (const std::string& line : logs[1])
                if (isAnnounce(line)) {
                    // "announce " has nine characters, and stoi stops at the colon after the
                    // number.
                    const int index = std::stoi(line.substr(9));
                    std::string expected = "announce " + std::to_string(index) + ":";
                    for (int k = index + 1; k <= index + 3 && k < stop; ++k)
                        expected += " " + std::to_string(k);
                    // For example, the announcement at frame 2 lists 3, 4 and 5 and is marked
                    // last, while the one at frame 1 ends at 4 and is not. When a read fails,
                    // those made during the job do not claim to reach the end.
                    const bool last = index == 6 || (c.failReadAt < 0 && index + 3 >= 5);
                    EXPECT_EQ(line, expected + " as rgb" + (last ? " last" : ""));
                }
            // What remains must be equal line by line, so a warning raised by an early read has to
            // be held back until its frame's turn.
            std::erase_if(logs[1], isAnnounce);
            EXPECT_EQ(logs[1], logs[0]) << c.warnReadAt << " " << c.failReadAt;
            EXPECT_EQ(status[1], status[0]);
            // Read in order, each once, and never past a frame that could not be read.
            EXPECT_TRUE(std::is_sorted(reads[1].begin(), reads[1].end()));
            // In a sorted list equal numbers stand side by side, so finding no equal neighbours
            // proves that no frame was read twice.
            EXPECT_EQ(std::adjacent_find(reads[1].begin(), reads[1].end()), reads[1].end());
            if (c.failReadAt >= 0) {
                EXPECT_EQ(reads[1].back(), c.failReadAt);
            }
            // Only the first frame is left to the job's thread by the threads that read.
            if (how == Reads::kOnAnyThread) {
                // Sized by the reads that took place, since a cancelled or failed job may read
                // fewer than six frames.
                std::vector<bool> expected(readOnCaller.size(), false);
                expected.at(0) = true;
                EXPECT_EQ(readOnCaller, expected);
            }
        }
}

// Frames read ahead that are only copied in are read on the job's thread, unless the
// target makes a file for every frame; all others by a reader thread, every one of them.
TEST_F(EngineJobs, FramesReadAheadAreReadOnTheJobsThreadOnlyWhereThatCostsLittle) {
    // The second row differs from the first only in making a file for each frame, and that alone
    // moves the reads to the reader thread. With nothing read ahead, the last two rows stay on the
    // job's thread.
    struct Case {
        bool plainReads, filePerFrame;
        std::uint32_t ahead;
        bool onJobThread;
    } cases[] = {
        {true, false, 2, true},  {true, true, 2, false},  {false, false, 2, false},
        {false, true, 2, false}, {false, false, 0, true}, {false, true, 0, true},
    };
    for (const Case& c : cases) {
        FakeSource source(5);
        source.plainReads = c.plainReads;
        FakeTarget target(log);
        target.filePerFrame = c.filePerFrame;
        target.ahead = c.ahead;
        EXPECT_EQ(Engine().ConvertFrames(source, target), JobStatus::Done);
        // All five reads must be on the same side, the first frame included, unlike a source read
        // on any thread, whose first frame stays with the job.
        EXPECT_EQ(source.readOnCaller, std::vector<bool>(5, c.onJobThread))
            << c.plainReads << c.filePerFrame << c.ahead;
    }
}

// Frames go on in the layout the source stores them in where the target takes it, read
// ahead or not, and as packed RGB24 everywhere else.
TEST_F(EngineJobs, FramesGoOnInTheStoredLayoutWhereTheTargetTakesIt) {
    for (const bool storesDib : {false, true})
        for (const bool takesDib : {false, true})
            for (const std::uint32_t ahead : {0u, 2u}) {
                log.clear();
                Engine() = CConvEngine();
                FakeSource source(3);
                source.stored = storesDib ? FrameLayout::kDib24 : FrameLayout::kRgb24;
                FakeTarget target(log);
                target.takesDib = takesDib;
                target.ahead = ahead;
                EXPECT_EQ(Engine().ConvertFrames(source, target), JobStatus::Done);
                // Pumping is checked by other tests; dropping it here leaves the announcements and
                // writes to compare.
                std::erase(log, "pump");
                const bool dib = storesDib && takesDib;
                const int first = dib ? 100 : 0;
                Strings expected;
                for (int i = 0; i < 3; ++i) {
                    if (ahead > 0) {
                        // With DIBs and two frames ahead, frame 0 gives "announce 0: 101 102 as
                        // dib last", and frame 2, with nothing after it, gives "announce 2: as dib
                        // last".
                        std::string line = "announce " + std::to_string(i) + ":";
                        for (int k = i + 1; k < 3 && k <= i + 2; ++k)
                            line += " " + std::to_string(first + k);
                        // Two frames ahead reach the third and last from the first.
                        expected.push_back(line + (dib ? " as dib last" : " as rgb last"));
                    }
                    expected.push_back((dib ? "write dib " : "write ") + std::to_string(i) +
                                       " bytes 8 first " + std::to_string(first + i));
                }
                if (ahead > 0)
                    expected.push_back(dib ? "announce 3: as dib last" : "announce 3: as rgb last");
                EXPECT_EQ(log, expected) << storesDib << takesDib << ahead;
                EXPECT_EQ(source.reads, (std::vector<int>{0, 1, 2}));
            }
}

// The cancel flag is set beforehand because a job that starts clears it. That it is still set at
// the end shows that both calls were refused before that step, with no read, progress or message.
TEST_F(EngineJobs, BadObjectsFailBeforeAnythingHappens) {
    Lend();
    Engine().m_cancel = true;
    FakeSource bad(3, true), good(3);
    FakeTarget target(log), badTarget(log, true);
    EXPECT_EQ(Engine().ConvertFrames(bad, target), JobStatus::Failed);
    EXPECT_EQ(Engine().ConvertFrames(good, badTarget), JobStatus::Failed);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(good.reads.empty());
    EXPECT_TRUE(Engine().m_cancel);
}

// A caption whose window has gone may still be lent to the engine. The job must finish as usual
// without sending it any text.
TEST_F(EngineJobs, ClosedCaptionIsLeftAlone) {
    Engine().m_caption = &caption;
    caption.alive = false;
    FakeSource source(2);
    FakeTarget target(log);
    EXPECT_EQ(Engine().ConvertFrames(source, target), JobStatus::Done);
    for (const auto& line : log)
        EXPECT_EQ(line.rfind("caption", 0), std::string::npos) << line;
}

// Each box raises two more refusals while it is open. They are dropped, not kept for later, and
// the second direct call shows its box because the first has cleared the flag.
TEST_F(EngineJobs, WarnDropsARefusalWhileItsBoxIsShown) {
    ui.nestedWarnings = 2;
    Engine().Warn("Cannot execute script, now");
    Engine().Warn("Cannot interleave video with sound, now");
    EXPECT_EQ(log, (Strings{"Warning: Cannot execute script, now",
                            "Warning: Cannot interleave video with sound, now"}));
    EXPECT_FALSE(Engine().m_in_warn);
}

TEST_F(EngineJobs, LinesShowOnlyInALentView) {
    struct View : ScriptLineView {
        Strings* log;
        void HighlightLines(int first, int last) override {
            log->push_back(std::to_string(first) + "-" + std::to_string(last));
        }
        void ClearHighlight() override { log->push_back("clear"); }
    } view;
    // Set before the view is lent, since the view's methods write through this pointer. The calls
    // made before lending must leave no trace in the log.
    view.log = &log;
    Engine().ShowLines(1, 2);
    Engine().ClearLines();
    Engine().m_script_view = &view;
    Engine().ShowLines(3, 5);
    Engine().ClearLines();
    EXPECT_EQ(log, (Strings{"3-5", "clear"}));
}

TEST_F(EngineJobs, JobFlagsRefuseConflictingStarts) {
    CConvEngine& e = Engine();
    {
        // A script claims all three flags, so both conversions are refused while it lives. The
        // claim gives them back when its scope ends, which the check after the block relies on.
        const JobFlagsClaim script(e, kScriptRunStart);
        ASSERT_TRUE(script.Taken());
        EXPECT_FALSE(e.m_video_free || e.m_sound_free || e.m_interleave_free);
        const JobFlagsClaim video(e, kConversionVideoStart);
        const JobFlagsClaim sound(e, kConversionSoundStart);
        EXPECT_FALSE(video.Taken());
        EXPECT_FALSE(sound.Taken());
    }
    EXPECT_TRUE(e.m_video_free && e.m_sound_free && e.m_interleave_free);
    {
        // An interleave leaves the sound flag free, so a sound job can start beside it, but a
        // second interleave cannot.
        const JobFlagsClaim interleave(e, kInterleaveStart);
        // A sound job may run inside an interleave's message pumping.
        const JobFlagsClaim sound(e, kConversionSoundStart);
        EXPECT_TRUE(interleave.Taken() && sound.Taken());
        const JobFlagsClaim again(e, kInterleaveStart);
        EXPECT_FALSE(again.Taken());
    }
    EXPECT_TRUE(e.m_video_free && e.m_sound_free && e.m_interleave_free);
    // Each refused claim reports itself through Warn, which gives three lines for three refusals;
    // the claims that succeed log nothing.
    EXPECT_EQ(log, (Strings{"Warning: Cannot convert video and sound, now.\n",
                            "Warning: Cannot convert sound, now.\n",
                            "Warning: Cannot interleave video with sound, now"}));
}

// When the nested job ends, the engine is left with no gauge or caption instead of getting the
// outer ones back. This is checked while the outer context is still alive, so its own end plays no
// part.
TEST_F(EngineJobs, NestedJobLeavesTheOuterOneWithoutProgress) {
    Gauge inner;
    inner.log = &log;
    const LentJobContext outer(Engine(), &gauge, &caption);
    { const LentJobContext nested(Engine(), &inner, nullptr); }
    EXPECT_EQ(Engine().m_gauge, nullptr);
    EXPECT_EQ(Engine().m_caption, nullptr);
}

// Compared as 64 bytes row by row. The matrix is not symmetric, for example row 0 column 4 holds
// 26 and row 4 column 0 holds 22, so swapped rows and columns would be noticed.
TEST(QMatrices, DefaultMatrixValues) {
    const std::uint8_t rows[8][8] = {
        {2, 16, 19, 22, 26, 27, 29, 34},  {16, 16, 22, 24, 27, 29, 34, 37},
        {19, 22, 26, 27, 29, 34, 34, 38}, {22, 22, 26, 27, 29, 34, 37, 40},
        {22, 26, 27, 29, 32, 35, 40, 48}, {26, 27, 29, 32, 35, 40, 48, 58},
        {26, 27, 29, 34, 38, 46, 56, 69}, {27, 29, 35, 38, 46, 56, 69, 83},
    };
    EXPECT_EQ(0, std::memcmp(rows, KovaDefaultQMatrix, 64));
}

TEST(QMatrices, SettersChangeOnlyTheirMatrix) {
    // This test has no fixture to reset the global tables, so it starts from the defaults itself.
    // Its last step puts both matrices back, leaving the defaults for whatever runs next.
    KovaSetDefaultTables();
    std::uint8_t a[64], b[64];
    // One matrix holds 1 to 64 and the other 200 down to 137, so they share no value and a mix-up
    // of the two cannot pass.
    for (int i = 0; i < 64; ++i) {
        a[i] = static_cast<std::uint8_t>(i + 1);
        b[i] = static_cast<std::uint8_t>(200 - i);
    }
    KovaTables t;
    EXPECT_TRUE(KovaLoadQMatrices(a, b));
    KovaGetTables(&t);
    EXPECT_EQ(0, std::memcmp(t.lumaQ, a, 64));
    EXPECT_EQ(0, std::memcmp(t.chromaQ, b, 64));
    EXPECT_EQ(0, std::memcmp(t.cosine, KovaDefaultTables().cosine, sizeof t.cosine));

    // The first argument picks the matrix: false is chroma, true is luma. Luma already holds the
    // same values from the load above, so the chroma check is the one that shows the change.
    EXPECT_TRUE(KovaSetQ(false, a));
    KovaGetTables(&t);
    EXPECT_EQ(0, std::memcmp(t.lumaQ, a, 64));
    EXPECT_EQ(0, std::memcmp(t.chromaQ, a, 64));

    EXPECT_TRUE(KovaSetDefaultQ(false));
    KovaGetTables(&t);
    EXPECT_EQ(0, std::memcmp(t.lumaQ, a, 64));
    EXPECT_EQ(0, std::memcmp(t.chromaQ, KovaDefaultQMatrix, 64));

    // With luma back as well, the whole structure must equal the defaults, which also shows that
    // none of the calls disturbed the cosine table.
    EXPECT_TRUE(KovaSetDefaultQ(true));
    KovaGetTables(&t);
    EXPECT_EQ(0, std::memcmp(&t, &KovaDefaultTables(), sizeof t));
}

} // namespace
