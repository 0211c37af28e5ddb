#include "codec/xa_pair_quantizer.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using Codes = std::uint16_t[kXaUnitSamples];

// Runs the fast kernel and the plain steps from the same start and expects the
// same codes and, bit for bit, the same errors after every pair.
void ExpectSameAsPlain(const std::vector<XaUnitPlan>& plans, XaErrorPair start, const char* what) {
    const int pairs = static_cast<int>(plans.size() / 2);
    std::vector<Codes> fast(plans.size()), plain(plans.size());
    XaErrorPair fastErrors = start, plainErrors = start;
    for (int k = 0; k < pairs; ++k) {
        XaQuantizePairs(fastErrors, &plans[2 * k], 1, &fast[2 * k], nullptr);
        XaQuantizePairsPlain(plainErrors, &plans[2 * k], 1, &plain[2 * k], nullptr);
        for (int slot = 2 * k; slot < 2 * k + 2; ++slot)
            ASSERT_EQ(std::memcmp(fast[slot], plain[slot], sizeof(Codes)), 0)
                << what << ": unit " << slot;
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < 2; ++j)
                ASSERT_EQ(std::bit_cast<std::uint64_t>(fastErrors.e[c][j]),
                          std::bit_cast<std::uint64_t>(plainErrors.e[c][j]))
                    << what << ": pair " << k << " channel " << c;
    }
    // Many pairs in one call carry the errors over as one pair at a time does.
    std::vector<Codes> whole(plans.size());
    XaErrorPair wholeErrors = start;
    XaQuantizePairs(wholeErrors, plans.data(), pairs, whole.data(), nullptr);
    EXPECT_EQ(std::memcmp(whole.data(), fast.data(), whole.size() * sizeof(Codes)), 0) << what;
}

XaUnitPlan Plan(int filter, int range, double residual) {
    XaUnitPlan p;
    p.filter = static_cast<std::int16_t>(filter);
    p.range = static_cast<std::int16_t>(range);
    for (double& r : p.residual)
        r = residual;
    return p;
}

// Residuals of every size from far below one step to far past the clamps, on and
// just off the rounding edges (a step's half, where the truncation and the
// rounding to 4096 meet), with every filter and range and errors carried on.
TEST(XaPairQuantizer, MatchesThePlainStepsDensely) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> filter(0, kXaFilterCount - 1), range(0, kXaMaxRange);
    std::uniform_real_distribution<double> exponent(-12.0, 20.0), unit(-1.0, 1.0);
    std::uniform_int_distribution<int> kind(0, 3), edge(-9, 9);
    std::vector<XaUnitPlan> plans(2 * 20000);
    for (XaUnitPlan& p : plans) {
        p.filter = static_cast<std::int16_t>(filter(rng));
        p.range = static_cast<std::int16_t>(range(rng));
        const double step = std::ldexp(1.0, -p.range);
        for (double& r : p.residual) {
            switch (kind(rng)) {
            case 0:
                r = unit(rng) * std::exp2(exponent(rng));
                break;
            case 1:
                r = std::round(unit(rng) * 30000.0);
                break; // whole samples
            case 2:
                r = (4096.0 * edge(rng) - 2048.0) * step;
                break; // on an edge
            default:
                r = (4096.0 * edge(rng) - 2048.0) * step + unit(rng) * 1e-9;
                break;
            }
        }
    }
    ExpectSameAsPlain(plans, {{{0.0, 0.0}, {0.0, 0.0}}}, "dense");
}

// The kernel leaves three cases to the plain steps: errors so small that a product
// with them would not be a normal number, values past +-2^30 after scaling, where
// the plain step saturates, and values clamped at -32768. All must come out as the
// plain steps make them.
TEST(XaPairQuantizer, HandsTheRareCasesToThePlainSteps) {
    struct Case {
        const char* what;
        XaErrorPair start;
        XaUnitPlan left, right;
    };
    const double tiny = 4.9e-324; // the smallest subnormal
    const Case cases[] = {
        {"subnormal errors", {{{tiny, -3e-310}, {2e-309, tiny}}}, Plan(2, 0, 0.0), Plan(3, 5, 0.0)},
        {"errors at 2^-1020",
         {{{0x1p-1020, 0x1p-1021}, {-0x1p-1020, 0.0}}},
         Plan(2, 3, 0.25),
         Plan(1, 12, 0.0)},
        {"past 2^30 after scaling",
         {{{0.0, 0.0}, {0.0, 0.0}}},
         Plan(3, 12, 5.0e5),
         Plan(2, 12, -5.0e5)},
        {"past 2^31 after scaling",
         {{{1.0, -1.0}, {0.0, 0.0}}},
         Plan(0, 12, 1.0e6),
         Plan(1, 12, -2.0e6)},
        {"one channel rare", {{{0.0, 0.0}, {tiny, 0.0}}}, Plan(3, 7, 1234.5), Plan(3, 7, -0.5)},
        {"clamped at -32768", {{{0.0, 0.0}, {0.0, 0.0}}}, Plan(0, 0, -34817.0), Plan(0, 0, 100.0)},
        {"just above the clamp at -32768",
         {{{0.0, 0.0}, {0.0, 0.0}}},
         Plan(0, 0, -34816.5),
         Plan(0, 3, -4352.0)},
        {"clamped at 32767 in every range",
         {{{0.0, 0.0}, {0.0, 0.0}}},
         Plan(0, 5, 32000.0 / 32),
         Plan(0, 12, 32000.0 / 4096)},
        {"errors turning tiny",
         {{{0.0, 0.0}, {0.0, 0.0}}},
         Plan(0, 2, 1e-305),
         Plan(1, 0, -3e-302)},
    };
    for (const Case& c : cases)
        ExpectSameAsPlain({c.left, c.right, c.left, c.right}, c.start, c.what);
}

// Runs pairs in a ring of ringPairs pairs from first on, as the encoder does, and
// expects what the plain steps make of the same pairs in order.
void ExpectAheadSameAsPlain(const std::vector<XaUnitPlan>& plans, XaErrorPair start, int ringPairs,
                            int first, const std::vector<int>& runs, const char* what) {
    const int pairs = static_cast<int>(plans.size() / 2);
    ASSERT_LE(pairs, ringPairs);
    std::vector<XaUnitPlan> ringPlans(2 * ringPairs);
    std::vector<Codes> ringCodes(2 * ringPairs);
    for (int k = 0; k < pairs; ++k)
        for (int c = 0; c < 2; ++c)
            ringPlans[2 * ((first + k) % ringPairs) + c] = plans[2 * k + c];
    const XaPairRing ring{ringPlans.data(), ringCodes.data(), ringPairs};
    XaErrorPair ahead = start;
    int done = 0;
    for (std::size_t r = 0; done < pairs; ++r) {
        const int n = std::min(runs[r % runs.size()], pairs - done);
        XaQuantizePairsAhead(ahead, ring, first + done, n);
        done += n;
    }
    std::vector<Codes> plain(plans.size());
    XaErrorPair plainErrors = start;
    XaQuantizePairsPlain(plainErrors, plans.data(), pairs, plain.data(), nullptr);
    for (int k = 0; k < pairs; ++k)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(std::memcmp(ringCodes[2 * ((first + k) % ringPairs) + c], plain[2 * k + c],
                                  sizeof(Codes)),
                      0)
                << what << ": pair " << k << " channel " << c;
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(ahead.e[c][j]),
                      std::bit_cast<std::uint64_t>(plainErrors.e[c][j]))
                << what << ": channel " << c;
}

// Plans as the encoder makes them, from two tones with noise.
std::vector<XaUnitPlan> MusicPlans(int pairs) {
    std::vector<std::int16_t> left(pairs * kXaUnitSamples), right(left.size());
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 300.0);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = static_cast<std::int16_t>(std::lround(9000 * std::sin(0.07 * i) + noise(rng)));
        right[i] = static_cast<std::int16_t>(std::lround(7000 * std::sin(0.11 * i) + noise(rng)));
    }
    std::vector<XaUnitPlan> plans(2 * pairs);
    CXaChannel l, r;
    l.PlanUnits(left.data(), pairs, plans.data(), 2);
    r.PlanUnits(right.data(), pairs, plans.data() + 1, 2);
    return plans;
}

// Running ahead from a guess keeps every code and error as the plain steps make
// them: in runs too short for it and long enough, round the end of the ring, when
// the two chains meet and when they never do (a decaying error the guess of none
// cannot meet), and where the plain steps redo pairs.
TEST(XaPairQuantizer, RunningAheadMatchesThePlainSteps) {
    const auto music = MusicPlans(1600);
    ExpectAheadSameAsPlain(music, {}, 2048, 1000, {1600}, "one long run round the ring");
    ExpectAheadSameAsPlain(music, {}, 1600, 0, {479, 480, 481, 3, 512}, "runs of every length");
    // Around two lanes' shortest segments, and segments shorter than the longest
    // wait for a meeting.
    ExpectAheadSameAsPlain(music, {}, 1600, 0, {255, 256, 257, 301, 511, 1023}, "lane segments");
    ExpectAheadSameAsPlain(music, {{{-1234.5, 77.25}, {0.0, 3000.0}}}, 1600, 7, {800},
                           "from errors");

    std::vector<XaUnitPlan> decaying(2 * 1200, Plan(1, 0, 0.0));
    ExpectAheadSameAsPlain(decaying, {{{1000.0, 0.0}, {-700.0, 0.0}}}, 1200, 0, {1200},
                           "never meeting");

    auto rare = music;
    rare[2 * 700] = Plan(2, 0, 1e-305);
    rare[2 * 900 + 1] = Plan(0, 0, -34817.0);
    ExpectAheadSameAsPlain(rare, {}, 1600, 0, {1600}, "with pairs done again");
}

} // namespace
