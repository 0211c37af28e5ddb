#include "codec/xa_channel.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using Unit = std::array<std::int16_t, kXaUnitSamples>;

struct Coded {
    std::int16_t filter = -1;
    std::int16_t range = -1;
    std::array<std::uint16_t, kXaUnitSamples> codes{};
};

Coded Encode(CXaChannel& channel, const Unit& in) {
    Coded c;
    channel.EncodeUnit(in, c.codes, c.filter, c.range);
    return c;
}

Unit Constant(std::int16_t v) {
    Unit u;
    u.fill(v);
    return u;
}

TEST(XaChannel, SilentUnitFromFreshState) {
    CXaChannel channel;
    const Coded c = Encode(channel, Constant(0));
    EXPECT_EQ(c.filter, 0);
    EXPECT_EQ(c.range, 12);
    for (std::uint16_t code : c.codes)
        EXPECT_EQ(code, 0);
}

TEST(XaChannel, PreFilterClampsAsymmetrically) {
    const Unit in = {32767, 30720, 30719, 0, -30720, -30721, -32768, 5};
    std::array<double, kXaUnitSamples> x{};
    CXaChannel::PreFilter(in, x);
    const double expected[] = {30719, 30719, 30719, 0, -30720, -30720, -30720, 5};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(x[i], expected[i]) << "sample " << i;
}

TEST(XaChannel, RangeEdges) {
    struct Case {
        double peak;
        int range;
    };
    const Case cases[] = {
        {0.0, 12},
        {6.9, 12},
        {7.0, 11},
        {14.0, 10},
        {14335.0, 1},
        {14335.9, 1},
        {14336.0, 0},
        {30719.0, 0},
        {30720.0, 1},
        // Unreachable through the coder (its peaks stay within 30720); it only must
        // not be undefined.
        {1.0e9, 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CXaChannel::RangeOfPeak(c.peak, 0), c.range) << "peak " << c.peak;
}

// A unit coded after a priming unit: which filter wins, and the first residual.
TEST(XaChannel, FilterChoiceAfterPriming) {
    struct Case {
        const char* what;
        std::int16_t prime;
        std::int16_t value;
        int filter;
        double firstResidual;
    };
    const Case cases[] = {
        // Peak 7 takes filter 0 although filter 2 would predict it almost exactly.
        {"small unit", 7, 7, 0, 7.0},
        {"just above the shortcut", 8, 8, 2, 0.125},
        // The history is the clamped input (30719), not the raw 32767.
        {"history is pre-filtered", 32767, 32767, 2, 30719.0 * (1 - 1.796875 + 0.8125)},
    };
    for (const Case& c : cases) {
        CXaChannel channel;
        Encode(channel, Constant(c.prime));
        std::array<double, kXaUnitSamples> x{};
        std::array<double, kXaUnitSamples> residual{};
        std::int16_t filter = -1;
        std::int16_t range = -1;
        CXaChannel::PreFilter(Constant(c.value), x);
        channel.ChooseFilter(x, residual, filter, range);
        EXPECT_EQ(filter, c.filter) << c.what;
        EXPECT_EQ(residual[0], c.firstResidual) << c.what;
    }
}

TEST(XaChannel, EqualPeaksKeepTheLowerFilter) {
    // From a fresh state every filter's first residual is the first sample, the
    // peak of all four here.
    CXaChannel channel;
    const Coded c = Encode(channel, Constant(-30720));
    EXPECT_EQ(c.filter, 0);
    EXPECT_EQ(c.range, 1);
}

TEST(XaChannel, FullScaleUnitClampsItsCodes) {
    Unit in;
    for (int i = 0; i < kXaUnitSamples; ++i)
        in[i] = i % 2 ? 32767 : -32768;
    CXaChannel channel;
    const Coded c = Encode(channel, in);
    EXPECT_EQ(c.filter, 0);
    EXPECT_EQ(c.range, 1); // peak 30720
    for (int i = 0; i < kXaUnitSamples; ++i)
        EXPECT_EQ(c.codes[i], i % 2 ? 0x7FFF : 0x8000) << "sample " << i;
}

// The predictor and error histories run on from unit to unit: decoding the codes
// with the coder's own filters in exact arithmetic gives back the input to within
// half a quantisation step, unit after unit and whatever filter each unit takes.
TEST(XaChannel, StateCarriesAcrossUnits) {
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 300.0);
    CXaChannel channel;
    double y1 = 0.0;
    double y2 = 0.0;
    int filtersSeen = 0;
    for (int u = 0; u < 400; ++u) {
        Unit in;
        for (int i = 0; i < kXaUnitSamples; ++i) {
            const int n = u * kXaUnitSamples + i;
            in[i] = static_cast<std::int16_t>(std::lround(
                6000.0 * std::sin(n * 0.01 * (1 + u % 5)) + (u % 7 == 0 ? noise(rng) : 0.0)));
        }
        const Coded c = Encode(channel, in);
        ASSERT_GE(c.filter, 0);
        ASSERT_LE(c.filter, 3);
        filtersSeen |= 1 << c.filter;
        const double a1 = XaFilterTable[c.filter].a1;
        const double a2 = XaFilterTable[c.filter].a2;
        const double halfStep = 2049.0 / (1 << c.range);
        for (int i = 0; i < kXaUnitSamples; ++i) {
            const int q = static_cast<std::int16_t>(c.codes[i]);
            const double y = (q >> c.range) - a1 * y1 - a2 * y2;
            y2 = y1;
            y1 = y;
            if (q == 32767 || q == -32768)
                continue; // a clamped sample carries a larger error, paid off later
            EXPECT_NEAR(y, in[i], halfStep + 1e-6) << "unit " << u << " sample " << i;
        }
    }
    EXPECT_GT(__builtin_popcount(filtersSeen), 2);
}

} // namespace

namespace {

// The coder written plainly, one filter and one sample at a time, as the format's
// encoder is defined; the fast coder must match it bit for bit.
struct PlainCoder {
    double s1 = 0, s2 = 0, e1 = 0, e2 = 0;

    Coded Encode(const Unit& in) {
        double x[kXaUnitSamples];
        for (int i = 0; i < kXaUnitSamples; ++i)
            x[i] = std::max(-30720.0, std::min(30719.0, static_cast<double>(in[i])));
        double best = INFINITY;
        int chosen = 0;
        double peaks[4] = {};
        double errors[4][kXaUnitSamples];
        for (int f = 0; f < 4; ++f) {
            double p1 = s1, p2 = s2, peak = 0;
            for (int i = 0; i < kXaUnitSamples; ++i) {
                errors[f][i] = (XaFilterTable[f].a1 * p1 + XaFilterTable[f].a2 * p2) + x[i];
                peak = std::max(peak, std::fabs(errors[f][i]));
                p2 = p1;
                p1 = x[i];
            }
            peaks[f] = peak;
            if (peak < best)
                best = peak, chosen = f;
            if (f == 0 && peak <= 7.0)
                break;
        }
        s1 = x[27];
        s2 = x[26];
        Coded c;
        c.filter = static_cast<std::int16_t>(chosen);
        c.range = CXaChannel::RangeOfPeak(peaks[chosen], chosen);
        const double c1 = XaFilterTable[chosen].a1, c2 = XaFilterTable[chosen].a2;
        for (int i = 0; i < kXaUnitSamples; ++i) {
            const double d = (c1 * e1 + c2 * e2) + errors[chosen][i];
            const auto t = static_cast<std::int32_t>(d * (1 << c.range));
            const std::int32_t q = std::clamp((t + 2048) & ~0xFFF, -32768, 32767);
            c.codes[i] = static_cast<std::uint16_t>(q);
            e2 = e1;
            e1 = (q >> c.range) - d;
        }
        return c;
    }
};

void ExpectSame(const Coded& a, const Coded& b, int unit) {
    ASSERT_EQ(a.filter, b.filter) << "unit " << unit;
    ASSERT_EQ(a.range, b.range) << "unit " << unit;
    ASSERT_EQ(a.codes, b.codes) << "unit " << unit;
}

// Noise of changing loudness, tones, silence and full-scale stretches, so that every
// filter, range and clamp occurs.
Unit TestUnit(std::mt19937& rng, int u) {
    std::normal_distribution<double> noise(0.0, 1.0);
    const double loud[] = {0.0, 3.0, 40.0, 900.0, 8000.0, 40000.0};
    Unit in;
    for (int i = 0; i < kXaUnitSamples; ++i) {
        const int n = u * kXaUnitSamples + i;
        double v = loud[(u / 3) % 6] * (u % 2 ? noise(rng) : std::sin(n * 0.002 * (1 + u % 9)));
        in[i] = static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
    }
    return in;
}

TEST(XaChannel, MatchesThePlainCoder) {
    std::mt19937 rng(11);
    CXaChannel fast;
    PlainCoder plain;
    for (int u = 0; u < 3000; ++u) {
        const Unit in = TestUnit(rng, u);
        ExpectSame(Encode(fast, in), plain.Encode(in), u);
    }
}

// Runs of units, one channel or a stereo pair, code as EncodeUnit does unit by unit.
TEST(XaChannel, RunsMatchSingleUnits) {
    std::mt19937 rng(12);
    CXaChannel left, right, mono, leftAlone, rightAlone, monoAlone;
    for (int g = 0; g < 300; ++g) {
        std::int16_t pair[8][kXaUnitSamples]; // left units 0-3, then right units 0-3
        std::int16_t run[8][kXaUnitSamples];
        for (int u = 0; u < 8; ++u) {
            const Unit a = TestUnit(rng, 8 * g + u);
            const Unit b = TestUnit(rng, 8 * g + u + 5);
            std::copy(a.begin(), a.end(), pair[u]);
            std::copy(b.begin(), b.end(), run[u]);
        }
        std::uint16_t codes[8][kXaUnitSamples];
        std::int16_t filter[8], range[8];
        CXaChannel::EncodeUnitPairs(left, right, pair[0], 4, codes, filter, range);
        for (int k = 0; k < 4; ++k) {
            for (int c = 0; c < 2; ++c) {
                Unit in;
                std::copy(pair[4 * c + k], pair[4 * c + k] + kXaUnitSamples, in.begin());
                const Coded alone = Encode(c ? rightAlone : leftAlone, in);
                const int slot = 2 * k + c;
                Coded got{filter[slot], range[slot], {}};
                std::copy(codes[slot], codes[slot] + kXaUnitSamples, got.codes.begin());
                ExpectSame(got, alone, 8 * g + slot);
            }
        }
        mono.EncodeUnits(run[0], 8, codes, filter, range);
        for (int u = 0; u < 8; ++u) {
            Unit in;
            std::copy(run[u], run[u] + kXaUnitSamples, in.begin());
            const Coded alone = Encode(monoAlone, in);
            Coded got{filter[u], range[u], {}};
            std::copy(codes[u], codes[u] + kXaUnitSamples, got.codes.begin());
            ExpectSame(got, alone, 8 * g + u);
        }
    }
}

} // namespace
