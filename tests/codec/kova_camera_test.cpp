// The codec's output on camera-like sequences, pinned down by a checksum so that the
// coder can be made faster without a byte of its output moving.
#include "codec/kova_codec.h"
#include "codec/kova_size_search.h"
#include "codec/kova_tables.h"
#include "codec/late_frame.h"
#include "platform/warning.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "camera_frames.h"
#include "dib_frames.h"
#include "step_aside_phases.h"

namespace {

std::vector<std::string> g_warnings;
int Record(const char* text) {
    g_warnings.emplace_back(text);
    return 1;
}

// What the size search tells its caller: a turn after every try, and the text of a
// frame that does not fit.
struct RecordingReporter : KovaSearchReporter {
    int turns = 0;
    std::vector<std::string> texts;
    void TryCoded() override { ++turns; }
    void FrameDoesNotFit(const KovaDoesNotFit& frame) override { texts.push_back(frame.Text()); }
};

struct Sequence {
    int width, height;
    std::uint32_t budget; // ten sectors for 320 x 240, scaled to the area
    std::vector<std::vector<std::uint8_t>> frames;
};

// 200 frames of 160 x 120 and 100 of an odd size, made once for the whole program.
const std::vector<Sequence>& Sequences() {
    static const std::vector<Sequence> sequences = [] {
        std::vector<Sequence> s{{160, 120, 5040, {}}, {150, 94, 3700, {}}};
        for (unsigned i = 0; i < 200; ++i)
            s[0].frames.push_back(camera_frames::CameraFrame(160, 120, i));
        for (unsigned i = 0; i < 100; ++i)
            s[1].frames.push_back(camera_frames::CameraFrame(150, 94, 3 * i));
        return s;
    }();
    return sequences;
}

class KovaCamera : public ::testing::Test {
protected:
    void SetUp() override {
        SetWarningHandler(Record);
        KovaSetDefaultTables();
    }
    void TearDown() override { ResetWarningHandler(); }
};

struct Hash {
    std::uint64_t value = 1469598103934665603ull;
    void Mix(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        for (std::size_t i = 0; i < n; ++i)
            value = (value ^ b[i]) * 1099511628211ull;
    }
};

TEST_F(KovaCamera, GoldenChecksum) {
    Hash hash;
    for (const Sequence& s : Sequences())
        for (std::uint8_t version : {2, 3})
            for (bool carry : {true, false}) {
                const auto w = static_cast<std::uint16_t>(s.width);
                const auto h = static_cast<std::uint16_t>(s.height);
                CKovaCodec encoder(kKovaInputRgb24, w, h, version);
                encoder.SetThreads(1);
                CKovaCodec decoder;
                decoder.SetSize(w, h);
                std::vector<std::uint8_t> rgb(s.frames[0].size());
                std::uint16_t scale = 0;
                for (const auto& f : s.frames) {
                    if (!carry)
                        scale = 0;
                    std::uint32_t* out = nullptr;
                    const std::uint32_t bytes = encoder.EncodeFrame(
                        f.data(), &out, s.budget, kKovaMinFillRatio, scale, &scale);
                    hash.Mix(&bytes, sizeof bytes);
                    hash.Mix(&scale, sizeof scale);
                    hash.Mix(out, bytes);
                    if (carry) { // the decoder sees each stream once
                        std::vector<std::uint32_t> work(out, out + bytes / 4);
                        ASSERT_EQ(decoder.DecodeFrame(work.data(), bytes, rgb.data()), 1u);
                        hash.Mix(rgb.data(), rgb.size());
                    }
                }
            }
    EXPECT_EQ(hash.value, 17650546918381527021ull);
}

// One frame's encode as its caller sees it: the bytes, the scale it ends on, and what
// the warning road and the reporter were told.
struct FrameEncode {
    std::vector<std::uint32_t> words;
    std::uint16_t scale = 0;
    std::vector<std::string> warnings;
    int turns = 0;
    std::vector<std::string> texts;
    bool operator==(const FrameEncode&) const = default;
};

FrameEncode Encode(CKovaCodec& codec, const std::vector<std::uint8_t>& frame, std::uint32_t budget,
                   std::uint16_t startScale, FrameLayout layout = FrameLayout::kRgb24) {
    g_warnings.clear();
    RecordingReporter report;
    FrameEncode e;
    e.scale = startScale;
    std::uint32_t* out = nullptr;
    const std::uint32_t bytes = codec.EncodeFrame({frame.data(), layout}, &out, budget,
                                                  kKovaMinFillRatio, e.scale, &e.scale, &report);
    e.words.assign(out, out + bytes / 4);
    e.warnings = g_warnings;
    e.turns = report.turns;
    e.texts = report.texts;
    return e;
}

// Encoders of one frame size and version, one for each thread setting.
std::vector<std::unique_ptr<CKovaCodec>>
Codecs(std::uint16_t w, std::uint16_t h, std::uint8_t version, std::span<const unsigned> threads) {
    std::vector<std::unique_ptr<CKovaCodec>> codecs;
    for (unsigned t : threads) {
        codecs.push_back(std::make_unique<CKovaCodec>(kKovaInputRgb24, w, h, version));
        codecs.back()->SetThreads(t);
    }
    return codecs;
}

// Every thread count gives the bytes of the single-thread encoder, with the same
// warnings and the same pumping, also where budgets force long searches or cannot be met.
TEST_F(KovaCamera, ThreadsGiveTheSingleThreadBytes) {
    for (const Sequence& s : Sequences())
        for (std::uint8_t version : {2, 3}) {
            const auto w = static_cast<std::uint16_t>(s.width);
            const auto h = static_cast<std::uint16_t>(s.height);
            const unsigned threads[] = {1, 2, 3, 0}; // the first is the reference
            auto codecs = Codecs(w, h, version, threads);
            CKovaCodec& single = *codecs[0];
            std::uint16_t scale = 0;
            for (std::size_t i = 0; i < s.frames.size(); ++i) {
                const std::uint32_t budgets[] = {s.budget, s.budget / 3, s.budget * 2, 200};
                const std::uint32_t budget = budgets[i % 4];
                const std::uint16_t start = i % 7 != 0 ? scale : 0; // carried, or afresh
                const FrameEncode expected = Encode(single, s.frames[i], budget, start);
                for (int t = 1; t < 4; ++t)
                    ASSERT_EQ(Encode(*codecs[t], s.frames[i], budget, start), expected)
                        << "frame " << i << " threads " << threads[t];
                scale = expected.scale;
            }
        }
}

// Frames announced ahead and encoded on other threads give the bytes, scales, turns,
// texts and warnings of the single-thread encoder, also where the scale moves, where a
// frame starts afresh and where a budget cannot be met, so that what ran ahead is of
// no use.
TEST_F(KovaCamera, FramesEncodedAheadGiveTheSingleThreadBytes) {
    for (const Sequence& s : Sequences())
        for (std::uint8_t version : {2, 3}) {
            const auto w = static_cast<std::uint16_t>(s.width);
            const auto h = static_cast<std::uint16_t>(s.height);
            const unsigned threads[] = {1, 2, 0}; // the first is the reference
            auto codecs = Codecs(w, h, version, threads);
            CKovaCodec& single = *codecs[0];
            // Mostly the carried budget, now and then one that moves the scale.
            auto budgetOf = [&s](std::size_t i) {
                return i % 11 == 5 ? s.budget / 2 : i % 23 == 7 ? 200u : s.budget;
            };
            std::uint16_t scale = 0;
            std::vector<KovaUpcomingFrame> next;
            for (std::size_t i = 0; i < s.frames.size(); ++i) {
                const std::uint16_t start = i % 37 != 0 ? scale : 0;
                const FrameEncode expected = Encode(single, s.frames[i], budgetOf(i), start);
                for (int t = 1; t < 3; ++t) {
                    CKovaCodec& ahead = *codecs[t];
                    next.clear();
                    for (std::size_t k = i + 1;
                         k < s.frames.size() && next.size() < ahead.FramesAhead(); ++k)
                        next.push_back({s.frames[k].data(), budgetOf(k)});
                    ahead.AnnounceFrames(i, start, kKovaMinFillRatio, next);
                    ASSERT_EQ(Encode(ahead, s.frames[i], budgetOf(i), start), expected)
                        << "frame " << i << " threads " << threads[t];
                }
                scale = expected.scale;
            }
            for (int t = 1; t < 3; ++t) // most frames came from what ran ahead
                EXPECT_GT(codecs[t]->FramesTakenFromAhead(), s.frames.size() / 2);
        }
}

// The threads of this process that are running or could run.
std::size_t LiveThreads() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                      std::filesystem::directory_iterator()));
}

// Waits up to a few seconds for the count of live threads to become `count`.
bool LiveThreadsBecome(std::size_t count) {
    for (int i = 0; i < 500 && LiveThreads() != count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return LiveThreads() == count;
}

// Once the frames announced reach the end of a sequence, the helpers end as they run
// out of frames, and not only when the codec goes; a sequence that starts again has
// them again. The bytes are the single-thread encoder's throughout.
TEST_F(KovaCamera, HelpersEndWithTheLastFramesAndStartAgainForMore) {
    const Sequence& s = Sequences()[0];
    const auto w = static_cast<std::uint16_t>(s.width);
    const auto h = static_cast<std::uint16_t>(s.height);
    constexpr std::size_t kFrames = 40;
    // A sanitizer's own thread starts with the first thread that the process makes.
    std::thread([] {}).join();
    const std::size_t before = LiveThreads();
    const unsigned threads[] = {1, 3};
    auto codecs = Codecs(w, h, 2, threads);
    CKovaCodec& ahead = *codecs[1];
    std::vector<KovaUpcomingFrame> next;
    for (int pass = 0; pass < 2; ++pass) {
        std::uint16_t scale = 0;
        for (std::size_t i = 0; i < kFrames; ++i) {
            const FrameEncode expected = Encode(*codecs[0], s.frames[i], s.budget, scale);
            next.clear();
            for (std::size_t k = i + 1; k < kFrames && next.size() < ahead.FramesAhead(); ++k)
                next.push_back({s.frames[k].data(), s.budget});
            ahead.AnnounceFrames(i, scale, kKovaMinFillRatio, next, i + 1 + next.size() == kFrames);
            if (i == 0) {
                EXPECT_EQ(LiveThreads(), before + 2) << "pass " << pass;
            }
            ASSERT_EQ(Encode(ahead, s.frames[i], s.budget, scale), expected) << "frame " << i;
            scale = expected.scale;
        }
        EXPECT_TRUE(LiveThreadsBecome(before)) << "pass " << pass;
    }
}

// Helpers that step aside in the middle of a sequence and come back, those that encode
// frames ahead and those that share a frame's parts, leave the bytes, scales, turns,
// texts and warnings of the single-thread encoder.
TEST_F(KovaCamera, HelpersThatStepAsideGiveTheSingleThreadBytes) {
    const step_aside_phases::CrowdedNowAndThenScope crowding;
    const Sequence& s = Sequences()[0];
    const auto w = static_cast<std::uint16_t>(s.width);
    const auto h = static_cast<std::uint16_t>(s.height);
    constexpr std::size_t kFrames = 80;
    for (std::uint8_t version : {2, 3}) {
        const unsigned threads[] = {1, 3, 3}; // the reference, ahead, parts only
        auto codecs = Codecs(w, h, version, threads);
        auto budgetOf = [&s](std::size_t i) { return i % 9 == 4 ? s.budget / 2 : s.budget; };
        std::uint16_t scale = 0;
        std::vector<KovaUpcomingFrame> next;
        for (std::size_t i = 0; i < kFrames; ++i) {
            const std::uint16_t start = i % 29 != 0 ? scale : 0;
            const FrameEncode expected = Encode(*codecs[0], s.frames[i], budgetOf(i), start);
            CKovaCodec& ahead = *codecs[1];
            next.clear();
            for (std::size_t k = i + 1; k < kFrames && next.size() < ahead.FramesAhead(); ++k)
                next.push_back({s.frames[k].data(), budgetOf(k)});
            ahead.AnnounceFrames(i, start, kKovaMinFillRatio, next);
            ASSERT_EQ(Encode(ahead, s.frames[i], budgetOf(i), start), expected) << "frame " << i;
            ASSERT_EQ(Encode(*codecs[2], s.frames[i], budgetOf(i), start), expected)
                << "frame " << i;
            scale = expected.scale;
        }
    }
}

// The frames of a sequence given as DIBs, encoded at once or announced ahead as DIBs,
// give the bytes, scales, turns, texts and warnings of their packed RGB24 frames on one
// thread; the odd size has padded rows and a part macroblock row and column.
TEST_F(KovaCamera, DibFramesGiveTheBytesOfTheirPackedRgbFrames) {
    for (const Sequence& s : Sequences()) {
        const auto w = static_cast<std::uint16_t>(s.width);
        const auto h = static_cast<std::uint16_t>(s.height);
        std::vector<std::vector<std::uint8_t>> dibs;
        for (const auto& f : s.frames)
            dibs.push_back(dib_frames::DibOf(f, s.width, s.height));
        const unsigned threads[] = {1, 1, 0}; // the first is the reference
        auto codecs = Codecs(w, h, 3, threads);
        auto budgetOf = [&s](std::size_t i) { return i % 11 == 5 ? s.budget / 2 : s.budget; };
        std::uint16_t scale = 0;
        std::vector<KovaUpcomingFrame> next;
        for (std::size_t i = 0; i < s.frames.size(); ++i) {
            const FrameEncode expected = Encode(*codecs[0], s.frames[i], budgetOf(i), scale);
            ASSERT_EQ(Encode(*codecs[1], dibs[i], budgetOf(i), scale, FrameLayout::kDib24),
                      expected)
                << "frame " << i;
            CKovaCodec& ahead = *codecs[2];
            next.clear();
            for (std::size_t k = i + 1; k < s.frames.size() && next.size() < ahead.FramesAhead();
                 ++k)
                next.push_back({dibs[k].data(), budgetOf(k), FrameLayout::kDib24});
            ahead.AnnounceFrames(i, scale, kKovaMinFillRatio, next);
            ASSERT_EQ(Encode(ahead, dibs[i], budgetOf(i), scale, FrameLayout::kDib24), expected)
                << "frame " << i << " ahead";
            scale = expected.scale;
        }
        EXPECT_GT(codecs[2]->FramesTakenFromAhead(), s.frames.size() / 2);
    }
}

// A sequence encoded again from its first frame, as a benchmark or a second job on the
// same codec does, is encoded ahead again.
TEST_F(KovaCamera, ASequenceStartedAgainIsEncodedAheadAgain) {
    const Sequence& s = Sequences()[0];
    const auto w = static_cast<std::uint16_t>(s.width);
    const auto h = static_cast<std::uint16_t>(s.height);
    constexpr std::size_t kFrames = 40;
    CKovaCodec single(kKovaInputRgb24, w, h, 2);
    single.SetThreads(1);
    CKovaCodec ahead(kKovaInputRgb24, w, h, 2);
    ahead.SetThreads(4);
    std::vector<KovaUpcomingFrame> next;
    for (int pass = 0; pass < 2; ++pass) {
        const std::uint64_t takenBefore = ahead.FramesTakenFromAhead();
        std::uint16_t scale[2] = {};
        for (std::size_t i = 0; i < kFrames; ++i) {
            next.clear();
            for (std::size_t k = i + 1; k < kFrames && next.size() < ahead.FramesAhead(); ++k)
                next.push_back({s.frames[k].data(), s.budget});
            ahead.AnnounceFrames(i, scale[1], kKovaMinFillRatio, next);
            std::uint32_t* out = nullptr;
            const std::uint32_t bytes = single.EncodeFrame(s.frames[i].data(), &out, s.budget,
                                                           kKovaMinFillRatio, scale[0], &scale[0]);
            const std::vector<std::uint32_t> expected(out, out + bytes / 4);
            ASSERT_EQ(ahead.EncodeFrame(s.frames[i].data(), &out, s.budget, kKovaMinFillRatio,
                                        scale[1], &scale[1]),
                      bytes);
            ASSERT_EQ(std::vector<std::uint32_t>(out, out + bytes / 4), expected);
        }
        EXPECT_GT(ahead.FramesTakenFromAhead() - takenBefore, kFrames / 2) << pass;
    }
}

// A four-thread codec that has encoded the sequence's first frame (version 2), so that
// the frames announced next run ahead; scale is where that frame ended.
std::unique_ptr<CKovaCodec> FourThreadsPastTheFirstFrame(const Sequence& s, std::uint16_t& scale) {
    auto codec = std::make_unique<CKovaCodec>(kKovaInputRgb24, static_cast<std::uint16_t>(s.width),
                                              static_cast<std::uint16_t>(s.height), 2);
    codec->SetThreads(4);
    std::uint32_t* out = nullptr;
    codec->AnnounceFrames(0, scale, kKovaMinFillRatio, {});
    codec->EncodeFrame(s.frames[0].data(), &out, s.budget, kKovaMinFillRatio, scale, &scale);
    return codec;
}

// Other working tables than those a frame was announced with: the luma matrix doubled.
void DoubleLumaQ() {
    KovaTables tables;
    KovaGetTables(&tables);
    for (auto& q : tables.lumaQ)
        q = static_cast<std::uint8_t>(std::min(255, q * 2));
    KovaSetTables(&tables);
}

// What ran ahead is left unused when the frame, when its turn comes, is not the one
// announced (other pixels, or the same buffer in another layout) or the tables have
// changed, and is searched again when the frame is encoded from another start scale or
// budget; the bytes are those of one thread throughout. The frame is announced once a
// sequence has begun, so that it does run ahead.
TEST_F(KovaCamera, FramesEncodedAheadAreNotUsedWhenTheirInputsChanged) {
    const Sequence& s = Sequences()[0];
    const auto w = static_cast<std::uint16_t>(s.width);
    const auto h = static_cast<std::uint16_t>(s.height);
    // kLayout: the buffer announced as a DIB comes as packed RGB24 at its turn (with
    // rows unpadded at this width, both read it as a frame of the same size).
    enum Change { kNothing, kPixels, kStartScale, kBudget, kTables, kLayout };
    for (Change change : {kNothing, kPixels, kStartScale, kBudget, kTables, kLayout}) {
        KovaSetDefaultTables();
        std::uint16_t scale = 0;
        const auto codec = FourThreadsPastTheFirstFrame(s, scale);
        CKovaCodec& ahead = *codec;
        std::uint32_t* out = nullptr;
        const std::vector<KovaUpcomingFrame> next = {
            {s.frames[2].data(), s.budget,
             change == kLayout ? FrameLayout::kDib24 : FrameLayout::kRgb24}};
        ahead.AnnounceFrames(1, scale, kKovaMinFillRatio, next);
        ahead.EncodeFrame(s.frames[1].data(), &out, s.budget, kKovaMinFillRatio, scale, &scale);
        ahead.AnnounceFrames(2, scale, kKovaMinFillRatio, {});
        const std::uint64_t taken = ahead.FramesTakenFromAhead();

        std::vector<std::uint8_t> image = s.frames[2];
        std::uint32_t budget = s.budget;
        std::uint16_t start = scale;
        if (change == kPixels)
            image = s.frames[3];
        if (change == kStartScale)
            start = static_cast<std::uint16_t>(scale + 3);
        if (change == kBudget)
            budget = s.budget / 2;
        if (change == kTables)
            DoubleLumaQ();
        CKovaCodec single(kKovaInputRgb24, w, h, 2);
        single.SetThreads(1);
        std::uint16_t expectedScale = start, gotScale = start;
        const std::uint32_t bytes = single.EncodeFrame(image.data(), &out, budget,
                                                       kKovaMinFillRatio, start, &expectedScale);
        const std::vector<std::uint32_t> expected(out, out + bytes / 4);
        ASSERT_EQ(
            ahead.EncodeFrame(image.data(), &out, budget, kKovaMinFillRatio, start, &gotScale),
            bytes)
            << change;
        EXPECT_EQ(std::vector<std::uint32_t>(out, out + bytes / 4), expected) << change;
        EXPECT_EQ(gotScale, expectedScale) << change;
        const bool used = change == kNothing || change == kStartScale || change == kBudget;
        EXPECT_EQ(ahead.FramesTakenFromAhead(), taken + (used ? 1 : 0)) << change;
    }
    KovaSetDefaultTables();
}

// A frame whose pixels are in place, but whose read-in holds the thread that comes to
// encode it until the test lets it go: its encode starts after what the test does
// meanwhile.
class HeldFrame : public LateFrame {
public:
    bool ReadIn() const override {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_reads;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        return true;
    }
    // Whether a thread has come to read the frame in.
    bool WaitForReader() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_reads > 0; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable int m_reads = 0;
    bool m_released = false;
};

// A frame ahead whose start scale moves while its encode runs stops after its first try
// and is searched again from the new start; the caller takes that result, with the bytes,
// scale, turns and texts of one thread. The frame's encode is held at its read-in until
// the frame before it has ended on another scale than the one it was expected to.
TEST_F(KovaCamera, AFrameRequeuedWhileItsEncodeRunsGivesTheSingleThreadBytes) {
    const Sequence& s = Sequences()[0];
    const auto w = static_cast<std::uint16_t>(s.width);
    const auto h = static_cast<std::uint16_t>(s.height);
    for (std::uint8_t version : {2, 3}) {
        SCOPED_TRACE(int{version});
        CKovaCodec single(kKovaInputRgb24, w, h, version);
        single.SetThreads(1);
        CKovaCodec ahead(kKovaInputRgb24, w, h, version);
        ahead.SetThreads(3);
        std::uint16_t scale = 0;
        ahead.AnnounceFrames(0, scale, kKovaMinFillRatio, {});
        const FrameEncode first = Encode(single, s.frames[0], s.budget, scale);
        ASSERT_EQ(Encode(ahead, s.frames[0], s.budget, scale), first);
        scale = first.scale;

        // Frame 2 is expected to start where frame 1 starts; both have a third of the
        // budget, so frame 1 ends on a coarser scale and frame 2's search from the
        // scale expected goes on after its first try.
        const std::uint32_t small = s.budget / 3;
        HeldFrame held;
        const std::vector<KovaUpcomingFrame> next = {
            {s.frames[2].data(), small, FrameLayout::kRgb24, &held}};
        ahead.AnnounceFrames(1, scale, kKovaMinFillRatio, next);
        ASSERT_TRUE(held.WaitForReader());
        const FrameEncode second = Encode(single, s.frames[1], small, scale);
        ASSERT_NE(second.scale, scale);
        ASSERT_EQ(Encode(ahead, s.frames[1], small, scale), second);
        held.Release();
        scale = second.scale;

        ahead.AnnounceFrames(2, scale, kKovaMinFillRatio, {});
        const FrameEncode third = Encode(single, s.frames[2], small, scale);
        ASSERT_EQ(Encode(ahead, s.frames[2], small, scale), third);
        EXPECT_EQ(ahead.FramesTakenFromAhead(), 1u);
        EXPECT_EQ(ahead.SearchesStoppedAhead(), 1u);
    }
}

// A frame handed on before its pixels are in place, as a job's read-ahead does; it
// notes whether a thread other than the one that made it read it in.
class NotedFrame : public LateFrame {
public:
    explicit NotedFrame(const std::vector<std::uint8_t>& pixels) : m_pixels(pixels) {
        Grow(static_cast<std::uint32_t>(pixels.size()));
    }
    bool ReadIn() const override {
        std::call_once(m_once, [this] {
            if (std::this_thread::get_id() != m_made)
                readElsewhere = true;
            std::memcpy(Data(), m_pixels.data(), m_pixels.size());
        });
        return true;
    }
    mutable std::atomic<bool> readElsewhere{false};

private:
    const std::vector<std::uint8_t>& m_pixels;
    const std::thread::id m_made = std::this_thread::get_id();
    mutable std::once_flag m_once;
};

// A frame a thread reads into a buffer of its own to encode it, as a job's read-ahead
// lets it; its own buffer holds other bytes until it is read in.
class FrameReadByItsEncoder : public LateFrame {
public:
    explicit FrameReadByItsEncoder(const std::vector<std::uint8_t>& pixels) : m_pixels(pixels) {
        Grow(static_cast<std::uint32_t>(pixels.size()));
        std::memset(Data(), 0x55, pixels.size());
    }
    bool ReadIn() const override {
        std::memcpy(Data(), m_pixels.data(), m_pixels.size());
        ++readsIn;
        return true;
    }
    Where ReadFor(std::uint8_t* into, std::size_t bytes) const override {
        std::memcpy(into, m_pixels.data(), std::min(bytes, m_pixels.size()));
        return Where::kInto;
    }
    mutable std::atomic<int> readsIn{0};

private:
    const std::vector<std::uint8_t>& m_pixels;
};

// A frame ahead read into its encoder's own buffer is taken without its own buffer ever
// being filled; when what ran ahead cannot be used (the tables changed before its
// turn), the codec reads the frame in before it encodes it itself. Either way the bytes
// are one thread's.
TEST_F(KovaCamera, AFrameReadByItsEncoderIsReadInOnlyWhenTheCodecEncodesItAgain) {
    const Sequence& s = Sequences()[0];
    const auto w = static_cast<std::uint16_t>(s.width);
    const auto h = static_cast<std::uint16_t>(s.height);
    for (bool tablesChange : {false, true}) {
        SCOPED_TRACE(tablesChange);
        KovaSetDefaultTables();
        std::uint16_t scale = 0;
        const auto codec = FourThreadsPastTheFirstFrame(s, scale);
        CKovaCodec& ahead = *codec;
        std::uint32_t* out = nullptr;
        FrameReadByItsEncoder late(s.frames[2]);
        const std::vector<KovaUpcomingFrame> next = {
            {late.Data(), s.budget, FrameLayout::kRgb24, &late}};
        ahead.AnnounceFrames(1, scale, kKovaMinFillRatio, next);
        ahead.EncodeFrame(s.frames[1].data(), &out, s.budget, kKovaMinFillRatio, scale, &scale);
        ahead.AnnounceFrames(2, scale, kKovaMinFillRatio, {});
        const std::uint64_t taken = ahead.FramesTakenFromAhead();
        if (tablesChange)
            DoubleLumaQ();

        CKovaCodec single(kKovaInputRgb24, w, h, 2);
        single.SetThreads(1);
        std::uint16_t expectedScale = scale, gotScale = scale;
        const std::uint32_t bytes = single.EncodeFrame(s.frames[2].data(), &out, s.budget,
                                                       kKovaMinFillRatio, scale, &expectedScale);
        const std::vector<std::uint32_t> expected(out, out + bytes / 4);
        ASSERT_EQ(ahead.EncodeFrame({late.Data(), FrameLayout::kRgb24}, &out, s.budget,
                                    kKovaMinFillRatio, scale, &gotScale, nullptr, &late),
                  bytes);
        EXPECT_EQ(std::vector<std::uint32_t>(out, out + bytes / 4), expected);
        EXPECT_EQ(gotScale, expectedScale);
        EXPECT_EQ(ahead.FramesTakenFromAhead(), taken + (tablesChange ? 0 : 1));
        EXPECT_EQ(late.readsIn.load(), tablesChange ? 1 : 0);
    }
    KovaSetDefaultTables();
}

std::size_t ThreadsOfTheProcess() {
    const auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// The frames announced with a sequence's first are encoded ahead at once, from the first
// frame's start scale, while the caller encodes the first on its own thread, and no
// thread is started to share a frame's parts. Where the first frame ends on another
// scale they are searched again from it, and every frame has the single-thread bytes.
TEST_F(KovaCamera, FramesAfterTheFirstRunAheadFromTheFirstAnnouncement) {
    const Sequence& s = Sequences()[0];
    const auto w = static_cast<std::uint16_t>(s.width);
    const auto h = static_cast<std::uint16_t>(s.height);
    constexpr std::size_t kFrames = 24;
    const unsigned threads[] = {1, 4};
    auto codecs = Codecs(w, h, 2, threads);
    CKovaCodec& single = *codecs[0];
    CKovaCodec& ahead = *codecs[1];
    std::vector<std::unique_ptr<NotedFrame>> frames;
    for (std::size_t i = 0; i < kFrames; ++i)
        frames.push_back(std::make_unique<NotedFrame>(s.frames[i]));
    auto announce = [&](std::size_t i, std::uint16_t start) {
        std::vector<KovaUpcomingFrame> next;
        for (std::size_t k = i + 1; k < kFrames && next.size() < ahead.FramesAhead(); ++k)
            next.push_back({frames[k]->Data(), s.budget, FrameLayout::kRgb24, frames[k].get()});
        ahead.AnnounceFrames(i, start, kKovaMinFillRatio, next);
    };
    // A start far finer than the budget allows: the first frame ends elsewhere.
    std::uint16_t scale = 1;
    announce(0, scale);
    const std::size_t poolThreads = ThreadsOfTheProcess();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!frames[1]->readElsewhere && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(frames[1]->readElsewhere) << "frame 1 waited for its own announcement";
    for (std::size_t i = 0; i < kFrames; ++i) {
        if (i > 0)
            announce(i, scale);
        frames[i]->ReadIn(); // as at the frame's turn
        const FrameEncode expected = Encode(single, s.frames[i], s.budget, scale);
        ASSERT_EQ(Encode(ahead, s.frames[i], s.budget, scale), expected) << "frame " << i;
        if (i == 0) {
            ASSERT_NE(expected.scale, 1u);
        }
        scale = expected.scale;
    }
    EXPECT_EQ(ahead.FramesTakenFromAhead(), kFrames - 1);
    // No thread was added; one that an earlier test joined may still be leaving the list.
    EXPECT_LE(ThreadsOfTheProcess(), poolThreads);
}

// A frame whose left three macroblock columns are noise and whose rest is flat, coded
// with Q matrices of 1 throughout: the noisy macroblocks take far more than their share
// of the slot (512 bytes each), so the ranges that hold them outgrow their share while
// the frame still fits the slot, and the threaded encoder still gives the single-thread
// bytes.
TEST_F(KovaCamera, ThreadsGiveTheSingleThreadBytesWhereARangeOutgrowsItsShare) {
    const int w = 160, h = 120;
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(w) * h * 3, 128);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 48; ++x)
            for (int c = 0; c < 3; ++c)
                frame[(static_cast<std::size_t>(y) * w + x) * 3 + c] =
                    static_cast<std::uint8_t>(camera_frames::Hash(static_cast<std::uint32_t>(x),
                                                                  static_cast<std::uint32_t>(y),
                                                                  static_cast<std::uint32_t>(c)));
    KovaTables tables;
    KovaGetTables(&tables);
    std::fill(std::begin(tables.lumaQ), std::end(tables.lumaQ), 1);
    std::fill(std::begin(tables.chromaQ), std::end(tables.chromaQ), 1);
    KovaSetTables(&tables);
    constexpr std::uint32_t kNoisyMacroblocks = 3 * 8;
    for (std::uint8_t version : {2, 3}) {
        CKovaCodec single(kKovaInputRgb24, w, h, version);
        single.SetThreads(1);
        CKovaCodec threaded(kKovaInputRgb24, w, h, version);
        threaded.SetThreads(4);
        for (std::uint32_t budget : {0u, 40000u}) {
            std::uint16_t scale1 = 1, scale2 = 1;
            std::uint32_t* out = nullptr;
            const std::uint32_t bytes =
                single.EncodeFrame(frame.data(), &out, budget, kKovaMinFillRatio, scale1, &scale1);
            ASSERT_GT(bytes, kNoisyMacroblocks * 512 * 3 / 2);
            const std::vector<std::uint32_t> expected(out, out + bytes / 4);
            ASSERT_EQ(threaded.EncodeFrame(frame.data(), &out, budget, kKovaMinFillRatio, scale2,
                                           &scale2),
                      bytes);
            EXPECT_EQ(std::vector<std::uint32_t>(out, out + bytes / 4), expected);
            EXPECT_EQ(scale2, scale1);
        }
    }
}

} // namespace
