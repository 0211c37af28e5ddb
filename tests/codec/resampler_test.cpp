/*
 * Checks the four-tap kernel table and the resampler that uses it, from simple facts up to an
 * exact comparison. The table is held against fixed rows and a windowed sinc, the resampler
 * against results that can be worked out by hand. A resampler carries its position and last
 * samples from call to call, so each object serves one stream, which ConvertAll feeds it block by
 * block. Last, a slow resampler gets the same blocks as the fast one, and both outputs must be
 * equal.
 */
#include "codec/resampler.h"
#include "codec/xa_resample_kernel.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace {

std::vector<std::int16_t> RandomSamples(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-32768, 32767);
    std::vector<std::int16_t> v(n);
    for (auto& s : v)
        s = static_cast<std::int16_t>(d(rng));
    return v;
}

// Feeds the input in blocks of the given sizes (cycled) and collects the output.
std::vector<std::int16_t> ConvertAll(CResampler& r, const std::vector<std::int16_t>& in,
                                     const std::vector<std::uint16_t>& blocks) {
    std::vector<std::int16_t> out;
    // A block must not yield more than 1024 outputs: 250 samples at 11025 Hz give about 857 at
    // 37800 Hz. A size of 0 makes an empty call, but a list of zeros alone would never end.
    std::int16_t buf[1024];
    std::size_t done = 0;
    for (std::size_t k = 0; done < in.size(); ++k) {
        const auto n = static_cast<std::uint16_t>(
            std::min<std::size_t>(blocks[k % blocks.size()], in.size() - done));
        std::uint16_t produced = 0;
        EXPECT_EQ(r.Convert(in.data() + done, n, buf, &produced, 1024), 1);
        out.insert(out.end(), buf, buf + produced);
        done += n;
    }
    return out;
}

TEST(ResampleKernel, RowsSymmetryAndGain) {
    // Each row is a phase and its four taps, the newest sample's first. Phase 0 adds up to -1 +
    // 4871 + 22963 + 4807 = 32640.
    const int rows[][5] = {
        {0, -1, 4871, 22963, 4807},   {32, 3, 7170, 22435, 3032},    {64, 39, 9901, 20944, 1756},
        {96, 156, 12905, 18665, 914}, {128, 424, 15948, 15855, 412}, {160, 935, 18746, 12809, 150},
        {192, 1789, 21004, 9811, 37}, {224, 3079, 22467, 7091, 3},   {255, 4807, 22963, 4871, -1},
    };
    for (const auto& row : rows)
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(ResampleKernelUnits(t, row[0]), row[1 + t]) << "phase " << row[0];

    for (int p = 0; p < kResamplePhases; ++p) {
        int sum = 0;
        int magnitude = 0;
        for (int t = 0; t < kResampleTaps; ++t) {
            const int k = ResampleKernelUnits(t, p);
            EXPECT_EQ(k, ResampleKernelUnits(3 - t, 255 - p)) << t << "," << p;
            EXPECT_EQ(ResampleKernel[t * kResamplePhases + p], k / 32768.0);
            // Within one unit of the windowed-sinc prototype.
            const int n = t * kResamplePhases + p;
            // n is whole, so x is never 0 and the sinc needs no special case at its centre.
            const double x = 0.512 * (n - 511.5) / 256;
            const double w =
                0.42 - 0.5 * std::cos(2 * M_PI * n / 1023) + 0.08 * std::cos(4 * M_PI * n / 1023);
            const double proto = 22964.4 * std::sin(M_PI * x) / (M_PI * x) * w;
            EXPECT_LE(std::abs(k - std::lround(proto)), 1) << t << "," << p;
            sum += k;
            magnitude += std::abs(k);
        }
        // Each phase passes a constant at about 32640 / 32768 = 255/256. The bound on the
        // magnitudes keeps full-scale sums within 16 bits, since 32643 is below 32767.
        EXPECT_GE(sum, 32639) << "phase " << p;
        EXPECT_LE(sum, 32641) << "phase " << p;
        EXPECT_LE(magnitude, 32643) << "phase " << p;
    }
}

TEST(Resampler, EqualRatesCopy) {
    CResampler r(37800.0, 37800.0);
    const auto in = RandomSamples(300, 1);
    EXPECT_EQ(ConvertAll(r, in, {56, 3, 100}), in);

    // Nine samples do not fit in eight. At equal rates the count is then 0, not the part that
    // would fit.
    std::int16_t out[8];
    std::uint16_t produced = 99;
    EXPECT_EQ(r.Convert(in.data(), 9, out, &produced, 8), 0);
    EXPECT_EQ(produced, 0);
}

// Step 2.0 puts every output on phase 0 at every second input sample, with the
// sample before the first counted as 0. Full-scale input shows that no sum wraps.
TEST(Resampler, StepTwoFormula) {
    auto in = RandomSamples(2001, 2);
    // The worst case for the first outputs: signs that match the kernel's.
    in[0] = 32767, in[1] = 32767, in[2] = -32768;
    in[3] = 32767, in[4] = -32768;
    CResampler r(37800.0, 18900.0);
    const auto out = ConvertAll(r, in, {28});
    auto x = [&](long i) -> long { return i < 0 ? 0 : in[i]; };
    // Output k needs input 2k + 2, so 2001 samples reach k = 999 and give 1000 outputs.
    ASSERT_EQ(out.size(), (in.size() - 2 + 1) / 2);
    for (std::size_t k = 0; k < out.size(); ++k) {
        const long sum = -1 * x(2 * k + 2) + 4871 * x(2 * k + 1) + 22963 * x(2 * k) +
                         4807 * x(static_cast<long>(2 * k) - 1);
        // Integer division drops the fraction toward zero, as a conversion from double does; a
        // shift would round negative sums down.
        ASSERT_EQ(out[k], sum / 32768) << "output " << k;
    }
}

TEST(Resampler, ConstantInputKeepsItsLevel) {
    for (double in : {44100.0, 22050.0, 32000.0}) {
        CResampler r(in, 37800.0);
        const std::vector<std::int16_t> v(2000, 20000);
        const auto out = ConvertAll(r, v, {56});
        ASSERT_GT(out.size(), 10u);
        // The first output sees one zero sample in front of the input.
        EXPECT_LT(out[0], 20000 * 255 / 256 - 1000);
        // At 22050 Hz the step is 0.583, so output 1 still lies before input 1 and sees the zero
        // too. Output 2, at 1.167, is the first clear of it.
        for (std::size_t k = 2; k < out.size(); ++k)
            EXPECT_NEAR(out[k], 20000.0 * 255 / 256, 1.0) << in << " output " << k;
    }
}

TEST(Resampler, OutputDoesNotDependOnBlockCuts) {
    const auto in = RandomSamples(5000, 3);
    for (double rate : {44100.0, 22050.0, 48000.0, 11025.0}) {
        CResampler whole(rate, 37800.0);
        CResampler cut(rate, 37800.0);
        const auto a = ConvertAll(whole, in, {250});
        // The first block holds the three samples of the preload. The later cuts, one of them
        // empty, fall anywhere between outputs.
        const auto b = ConvertAll(cut, in, {3, 1, 7, 56, 0, 2, 112});
        EXPECT_EQ(a, b) << rate;
        // Output k lies at input position k * step; the last samples stay behind.
        const double expected = (in.size() - 2) / (rate / 37800.0);
        EXPECT_NEAR(static_cast<double>(a.size()), expected, 1.5) << rate;
    }
}

TEST(Resampler, OutputLimitReportsWhatWasWritten) {
    CResampler r(4000.0, 37800.0);
    const std::vector<std::int16_t> in(20, 1000);
    std::int16_t out[16];
    std::uint16_t produced = 999;
    // Some 170 outputs would follow from 20 samples at this step of 0.106. Here a result of 0
    // means that the limit was hit, and the 16 outputs written still count.
    EXPECT_EQ(r.Convert(in.data(), 20, out, &produced, 16), 0);
    EXPECT_EQ(produced, 16);
}

TEST(Resampler, RatesWithoutAStepProduceNothing) {
    const std::vector<std::int16_t> in(50, 1000);
    for (double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()}) {
        CResampler r(rate, 37800.0);
        std::int16_t out[112];
        std::uint16_t produced = 7;
        EXPECT_EQ(r.Convert(in.data(), 50, out, &produced, 112), 0) << rate;
        EXPECT_EQ(produced, 0) << rate;
    }
}

} // namespace

namespace {

// The resampler written plainly: a ring of four cells, one sample loaded at a
// time, the rate factor multiplied in for every output. The fast resampler must
// match it bit for bit.
class PlainResampler {
public:
    // The factors must not be empty, as Convert divides by their number. The first hold outputs
    // use the bare step; then the factors are taken in turn, from the first.
    PlainResampler(double step, std::vector<double> factors, int hold)
        : m_step(step), m_factors(std::move(factors)), m_hold(hold) {}

    // Makes outputs until the input runs out. The position moves on right after each output, and
    // the samples it then needs stay in m_pending, so the next call resumes where this one
    // stopped.
    std::vector<std::int16_t> Convert(const std::int16_t* in, std::size_t n) {
        std::vector<std::int16_t> out;
        std::size_t cursor = 0;
        auto load = [&](long want) {
            while (want > 0 && cursor < n) {
                m_newest = (m_newest + 1) % 4;
                m_ring[m_newest] = in[cursor++];
                --want;
            }
            return want;
        };
        // Happens once, even if the first block is shorter than three samples, so callers start
        // with at least three.
        if (m_preload) {
            load(3);
            m_preload = false;
        }
        for (;;) {
            m_pending = load(m_pending);
            if (m_pending != 0)
                return out;
            // The fraction of the position picks one of 256 phases: at 1.1667 it is 42.
            const int phase = static_cast<int>((m_position - m_ip) * 256);
            double sum = 0.0;
            // Adds from the newest sample to the oldest; another order could round differently and
            // break the exact match.
            for (int t = 0; t < 4; ++t)
                sum = sum + m_ring[(m_newest - t + 4) % 4] * ResampleKernel[t * 256 + phase];
            out.push_back(static_cast<std::int16_t>(sum));
            double factor = 1.0;
            if (m_hold > 0)
                --m_hold;
            else
                factor = m_factors[m_cursor++ % m_factors.size()];
            m_position = factor * m_step + m_position;
            const long old = m_ip;
            m_ip = static_cast<long>(m_position);
            // 0 when the step stays within one input sample: the next output then uses the same
            // four samples at another phase.
            m_pending = m_ip - old;
        }
    }

private:
    double m_step;
    std::vector<double> m_factors;
    int m_hold;
    std::size_t m_cursor = 0;
    std::int16_t m_ring[4] = {};
    // The first sample goes to cell 0, so after the preload cell 3 still holds the zero in front
    // of the input.
    int m_newest = 3;
    double m_position = 0.0;
    long m_ip = 0;
    long m_pending = 0;
    bool m_preload = true;
};

// One sine period of rate factors, scaled to average 1 so that the mean step stays as set. Depth 0
// gives factors of 1; depth 0.2 peaks at 2^0.2 = 1.149 before scaling.
std::vector<double> Factors(double depth, int length) {
    std::vector<double> v(length);
    double sum = 0.0;
    for (int i = 0; i < length; ++i)
        v[i] = std::pow(2.0, depth * std::sin(i * (6.2831853 / length)));
    for (double x : v)
        sum = sum + x;
    for (double& x : v)
        x = x * (length / sum);
    return v;
}

TEST(Resampler, MatchesThePlainResampler) {
    struct Case {
        double in, out, depth;
        int length, hold;
    };
    const Case cases[] = {
        {44100, 37800, 0, 2, 0}, {22050, 37800, 0, 2, 0},    {48000, 18900, 0, 2, 0},
        {8000, 37800, 0, 2, 0},  {44100, 37800, 0.2, 16, 0}, {32000, 37800, 0.5, 7, 40},
    };
    const auto in = RandomSamples(20000, 5);
    for (const Case& c : cases) {
        CResampler fast(c.in, c.out);
        fast.Setup(c.in / c.out, 0.0, c.depth, c.length, c.hold);
        PlainResampler plain(c.in / c.out, Factors(c.depth, c.length), c.hold);
        std::vector<std::int16_t> expected;
        std::vector<std::int16_t> got;
        std::int16_t buf[1024];
        const std::uint16_t blocks[] = {3, 56, 1, 200, 17, 112};
        for (std::size_t done = 0, k = 0; done < in.size(); ++k) {
            const auto n =
                static_cast<std::uint16_t>(std::min<std::size_t>(blocks[k % 6], in.size() - done));
            std::uint16_t produced = 0;
            // The largest yield is 200 samples at 8000 Hz, about 945 outputs, which fits.
            ASSERT_EQ(fast.Convert(in.data() + done, n, buf, &produced, 1024), 1);
            got.insert(got.end(), buf, buf + produced);
            const auto part = plain.Convert(in.data() + done, n);
            expected.insert(expected.end(), part.begin(), part.end());
            done += n;
        }
        EXPECT_EQ(got, expected) << c.in << " -> " << c.out << " depth " << c.depth;
        // Two empty outputs would also compare equal.
        EXPECT_GT(got.size(), 1000u);
    }
}

} // namespace
