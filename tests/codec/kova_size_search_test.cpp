#include "codec/kova_size_search.h"

#include "codec/kova_bitstream.h"
#include "codec/kova_try_memo.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// What the search tells its caller.
struct RecordingReporter : KovaSearchReporter {
    int turns = 0;
    std::vector<std::string> texts;
    void TryCoded() override { ++turns; }
    void FrameDoesNotFit(const KovaDoesNotFit& frame) override { texts.push_back(frame.Text()); }
};

// A coder whose size at each scale comes from a function; it records what it codes.
struct FakeCoder : KovaTryCoder {
    std::function<std::uint32_t(std::uint16_t)> bitsAt;
    std::vector<int> tried;
    KovaTry CodeTry(std::uint16_t scale, unsigned) override {
        tried.push_back(scale);
        KovaTry t;
        t.scale = scale;
        t.bits = bitsAt(scale);
        t.codes = scale * 10u;
        return t;
    }
};

// A coder that counts wherever the search lets it, stopping early where it may.
struct CountingCoder : FakeCoder {
    std::vector<int> written, counted;
    std::vector<std::uint64_t> stops;
    KovaTry CodeTry(std::uint16_t scale, unsigned slot) override {
        written.push_back(scale);
        return FakeCoder::CodeTry(scale, slot);
    }
    KovaTry CountTry(std::uint16_t scale, unsigned slot, std::uint64_t stopAbove) override {
        counted.push_back(scale);
        stops.push_back(stopAbove);
        KovaTry t = FakeCoder::CodeTry(scale, slot);
        if (t.bits > stopAbove) { // stopped as soon as it knew
            t.bits = static_cast<std::uint32_t>(stopAbove + 32);
            t.codes = 0;
        }
        t.written = false;
        return t;
    }
};

class KovaSearch : public ::testing::Test {
protected:
    RecordingReporter reporter;
};

constexpr std::uint32_t kBudget = 2016; // bits 14515 to 16128 are accepted at 0.9
constexpr std::uint32_t kTooMany = 20000, kFits = 15000, kTooFew = 10000;

TEST_F(KovaSearch, TrySequences) {
    struct Case {
        const char* what;
        std::uint16_t start;
        std::function<std::uint32_t(std::uint16_t)> bitsAt;
        std::vector<int> tries;
        int result;
        std::vector<std::string> warnings;
    } cases[] = {
        {"only 45 and 46 fit",
         32,
         [](std::uint16_t s) { return s < 45   ? kTooMany
                                      : s > 46 ? kTooFew
                                               : kFits; },
         {32, 33, 48, 41, 45},
         45,
         {}},
        {"start 0 means 32",
         0,
         [](std::uint16_t s) { return s < 45   ? kTooMany
                                      : s > 46 ? kTooFew
                                               : kFits; },
         {32, 33, 48, 41, 45},
         45,
         {}},
        {"nothing fits",
         32,
         [](std::uint16_t) { return kTooMany; },
         {32, 33, 48, 56, 60, 62, 63},
         63,
         {"Failed to encode this frame into 2016 bytes"}},
        {"every scale too small",
         32,
         [](std::uint16_t) { return kTooFew; },
         {32, 31, 16, 8, 4, 2, 1},
         1,
         {}},
        {"back to a kept try",
         40,
         [](std::uint16_t s) { return s >= 40 ? kTooFew : kTooMany; },
         {40, 39},
         40,
         {}},
        {"nine codings at most",
         1,
         [](std::uint16_t s) { return s >= 10 ? kTooFew : kTooMany; },
         {1, 2, 33, 18, 10, 6, 8, 9, 10},
         10,
         {}},
        {"start above 63 is held to 63", 90, [](std::uint16_t) { return kFits; }, {63}, 63, {}},
    };
    for (const auto& c : cases) {
        reporter = {};
        FakeCoder coder;
        coder.bitsAt = c.bitsAt;
        const KovaSearchResult r = KovaFitToBudget(coder, kBudget, 0.9, c.start, reporter);
        EXPECT_EQ(coder.tried, c.tries) << c.what;
        EXPECT_EQ(r.chosen.scale, c.result) << c.what;
        EXPECT_EQ(r.chosen.codes, c.result * 10u) << c.what;
        EXPECT_EQ(r.slot < 3, true);
        EXPECT_EQ(reporter.texts, c.warnings) << c.what;
        EXPECT_EQ(reporter.turns, static_cast<int>(c.tries.size())) << c.what; // after every try

        // Only the first try and the chosen one need their bits written; the others are
        // counted and may stop once they pass the budget, except a try that would end
        // the search with too many bits. The outcome is the same.
        reporter = RecordingReporter{};
        CountingCoder counting;
        counting.bitsAt = c.bitsAt;
        const KovaSearchResult rc = KovaFitToBudget(counting, kBudget, 0.9, c.start, reporter);
        std::vector<int> written{c.tries.front()};
        if (c.result != c.tries.front())
            written.push_back(c.result);
        EXPECT_EQ(counting.written, written) << c.what;
        EXPECT_EQ(counting.counted, std::vector<int>(c.tries.begin() + 1, c.tries.end())) << c.what;
        int upper = 63; // the lowest scale known to give too few bits
        for (std::size_t i = 0; i < c.tries.size(); ++i) {
            if (i > 0) {
                EXPECT_EQ(counting.stops[i - 1],
                          c.tries[i] == upper ? ~std::uint64_t{0} : std::uint64_t{16128})
                    << c.what << " try " << i;
            }
            if (c.bitsAt(static_cast<std::uint16_t>(c.tries[i])) == kTooFew)
                upper = std::min(upper, c.tries[i]);
        }
        EXPECT_EQ(rc.slot, r.slot) << c.what;
        EXPECT_EQ(rc.chosen.scale, r.chosen.scale) << c.what;
        EXPECT_EQ(rc.chosen.bits, r.chosen.bits) << c.what;
        EXPECT_EQ(rc.chosen.codes, r.chosen.codes) << c.what;
        EXPECT_TRUE(rc.chosen.written) << c.what;
        EXPECT_EQ(reporter.texts, c.warnings) << c.what;
        EXPECT_EQ(reporter.turns, static_cast<int>(c.tries.size())) << c.what;
    }
}

TEST_F(KovaSearch, ReturnsTheSlotHoldingTheChosenTry) {
    // 40 goes to slot 0, 39 to slot 1; coming back to 40 takes slot 0.
    FakeCoder coder;
    coder.bitsAt = [](std::uint16_t s) { return s >= 40 ? kTooFew : kTooMany; };
    const KovaSearchResult r = KovaFitToBudget(coder, kBudget, 0.9, 40, reporter);
    EXPECT_EQ(r.slot, 0u);
    EXPECT_EQ(r.chosen.bits, kTooFew);
}

TEST_F(KovaSearch, BudgetZeroIsOneTry) {
    FakeCoder coder;
    coder.bitsAt = [](std::uint16_t) { return 1u << 30; };
    const KovaSearchResult r = KovaFitToBudget(coder, 0, 0.9, 5, reporter);
    EXPECT_EQ(coder.tried, std::vector<int>{5});
    EXPECT_EQ(r.chosen.scale, 5);
    EXPECT_TRUE(reporter.texts.empty());
    EXPECT_EQ(reporter.turns, 1);
}

TEST_F(KovaSearch, AcceptanceWindow) {
    struct Case {
        std::uint64_t bits;
        bool accepted;
    } cases[] = {{14514, false}, {14515, true}, {16128, true}, {16129, false}};
    for (const auto& c : cases) {
        KovaSizeSearch search(kBudget, 0.9, 32);
        EXPECT_EQ(search.LowerBits(), 14515u);
        EXPECT_EQ(search.UpperBits(), 16128u);
        EXPECT_EQ(search.Accept(c.bits), c.accepted) << c.bits;
    }
    // A try that overflowed its slot counts as too many bits, whatever its count.
    KovaSizeSearch search(kBudget, 0.9, 32);
    EXPECT_FALSE(search.Accept(15000, true));
    ASSERT_TRUE(search.NextScale());
    EXPECT_EQ(search.Scale(), 33); // one step up: fewer bits
}

// A reporter that lets the search go on for `allowed` tries.
struct StoppingReporter : RecordingReporter {
    int allowed = 0;
    bool KeepSearching() override { return turns < allowed; }
};

// A search stopped after a try ends there: nothing more is coded, written or said, and
// its memo holds every try it made. Searched again, it codes only the tries it had not
// reached and ends as a search never stopped.
TEST_F(KovaSearch, AStoppedSearchEndsAfterItsTryAndItsMemoKeepsWhatItLearnt) {
    auto bitsAt = [](std::uint16_t s) { return s < 45 ? kTooMany : s > 46 ? kTooFew : kFits; };
    CountingCoder reference;
    reference.bitsAt = bitsAt;
    const KovaSearchResult expected = KovaFitToBudget(reference, kBudget, 0.9, 32, reporter);
    const std::vector<int> tries = {32, 33, 48, 41, 45};
    ASSERT_EQ(reference.tried, (std::vector<int>{32, 33, 48, 41, 45, 45})); // 45 written last
    constexpr std::uint32_t kSlotWords = 1024;
    for (int allowed : {1, 2, 4}) {
        SCOPED_TRACE(allowed);
        CountingCoder coder;
        coder.bitsAt = bitsAt;
        KovaTryMemo memo;
        memo.Reserve(kSlotWords);
        std::vector<std::uint32_t> slots(kKovaTrySlots * kSlotWords);
        KovaMemoTryCoder learning(coder, memo, slots.data(), kSlotWords);
        StoppingReporter stopping;
        stopping.allowed = allowed;
        const KovaSearchResult stopped = KovaFitToBudget(learning, kBudget, 0.9, 32, stopping);
        EXPECT_TRUE(stopped.abandoned);
        EXPECT_EQ(stopped.chosen.scale, tries[allowed - 1]);
        EXPECT_EQ(coder.tried, std::vector<int>(tries.begin(), tries.begin() + allowed));
        EXPECT_EQ(coder.written, std::vector<int>{32});
        EXPECT_EQ(stopping.turns, allowed);
        EXPECT_TRUE(stopping.texts.empty());

        coder.tried.clear();
        RecordingReporter again;
        const KovaSearchResult resumed = KovaFitToBudget(learning, kBudget, 0.9, 32, again);
        EXPECT_FALSE(resumed.abandoned);
        EXPECT_EQ(memo.Answered(), static_cast<unsigned>(allowed));
        EXPECT_EQ(coder.tried,
                  std::vector<int>(reference.tried.begin() + allowed, reference.tried.end()));
        EXPECT_EQ(resumed.slot, expected.slot);
        EXPECT_EQ(resumed.chosen.scale, expected.chosen.scale);
        EXPECT_EQ(resumed.chosen.bits, expected.chosen.bits);
        EXPECT_EQ(resumed.chosen.codes, expected.chosen.codes);
        EXPECT_TRUE(resumed.chosen.written);
        EXPECT_EQ(again.turns, reporter.turns);
    }
}

// The reporter is asked only where another try would follow: a search that its try
// ends keeps its result, with its text, however the reporter answers. A search stopped
// says nothing of a frame that does not fit: it has no result.
TEST_F(KovaSearch, OnlyASearchThatWouldGoOnIsStopped) {
    struct Case {
        const char* what;
        std::uint32_t bits;
        std::uint16_t start;
        bool abandoned;
        std::size_t texts;
    } cases[] = {
        {"its first try fits", kFits, 32, false, 0},
        {"the coarsest scale does not fit", kTooMany, 63, false, 1},
        {"too many bits at a finer scale", kTooMany, 20, true, 0},
    };
    for (const Case& c : cases) {
        FakeCoder coder;
        coder.bitsAt = [&c](std::uint16_t) { return c.bits; };
        StoppingReporter never; // lets no further try be coded
        const KovaSearchResult r = KovaFitToBudget(coder, kBudget, 0.9, c.start, never);
        EXPECT_EQ(r.abandoned, c.abandoned) << c.what;
        EXPECT_EQ(coder.tried, std::vector<int>{c.start}) << c.what;
        EXPECT_EQ(r.chosen.scale, c.start) << c.what;
        EXPECT_EQ(never.texts.size(), c.texts) << c.what;
        EXPECT_EQ(never.turns, 1) << c.what;
    }
}

TEST_F(KovaSearch, RatiosOutsideTheWindowAreHeldToIt) {
    EXPECT_EQ(KovaSizeSearch(100, -1.0, 1).LowerBits(), 0u);
    EXPECT_EQ(KovaSizeSearch(100, 2.0, 1).LowerBits(), 800u);
    EXPECT_EQ(KovaSizeSearch(100, std::nan(""), 1).LowerBits(), 0u);
    EXPECT_EQ(KovaSizeSearch(0xFFFFFFFFu, 0.9, 1).UpperBits(), 8ull * 0xFFFFFFFFu);
}

} // namespace
