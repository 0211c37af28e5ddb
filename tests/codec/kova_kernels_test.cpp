#include "codec/kova_bitstream.h"
#include "codec/kova_kernels.h"
#include "codec/kova_quantiser.h"
#include "codec/kova_zigzag.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <numbers>
#include <utility>
#include <vector>

namespace {

// Every AVX2 kernel must give exactly what the plain build gives.
class KovaKernelBuilds : public ::testing::Test {
protected:
    void SetUp() override {
        if (!KovaAvx2Kernels())
            GTEST_SKIP() << "no AVX2 here";
        plain = &KovaPlainKernels();
        fast = KovaAvx2Kernels();
    }
    std::uint32_t Next() {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    }
    std::int32_t Between(std::int32_t lo, std::int32_t hi) {
        return lo + static_cast<std::int32_t>(Next() % static_cast<std::uint32_t>(hi - lo + 1));
    }
    const KovaKernels* plain = nullptr;
    const KovaKernels* fast = nullptr;
    std::uint32_t seed = 0x2545F491u;
};

TEST_F(KovaKernelBuilds, ForwardDct) {
    for (int n = 0; n < 2000; ++n) {
        std::array<std::int32_t, 64> in, a, b;
        for (auto& v : in)
            v = n % 3 == 0 ? (Next() & 1 ? 127 : -128) : Between(-128, 127);
        plain->forwardDct(a.data(), in.data());
        fast->forwardDct(b.data(), in.data());
        ASSERT_EQ(a, b) << n;
        fast->forwardDct(in.data(), in.data()); // in place
        ASSERT_EQ(in, b) << n;
    }
}

// The blocks where the transform's intermediates come nearest their limits: flats,
// checkerboards and stripes of -128 and 127, every cosine pattern as -128 and 127 by
// its sign (each drives one output to its extreme), every single value at either
// extreme, random blocks, and a few just outside -128 to 127 (as far as 32 bits hold the
// sums). An odd count, so that a batch ends in a block of its own.
std::vector<std::int32_t> ForwardDctCases(std::vector<std::int32_t> random) {
    std::vector<std::int32_t> blocks;
    const auto add = [&](auto value) {
        for (int i = 0; i < 64; ++i)
            blocks.push_back(value(i / 8, i % 8));
    };
    for (const std::int32_t flat : {127, -128, 0, 1, -1})
        add([&](int, int) { return flat; });
    add([](int r, int c) { return (r + c) % 2 ? 127 : -128; });
    add([](int r, int c) { return (r + c) % 2 ? -128 : 127; });
    add([](int r, int) { return r % 2 ? -128 : 127; });
    add([](int, int c) { return c < 4 ? 127 : -128; });
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u)
            for (const bool flip : {false, true})
                add([&](int r, int c) {
                    const double x = std::cos((2 * c + 1) * u * std::numbers::pi / 16) *
                                     std::cos((2 * r + 1) * v * std::numbers::pi / 16);
                    return (x >= 0) != flip ? 127 : -128;
                });
    for (int k = 0; k < 64; ++k)
        for (const std::int32_t value : {127, -128})
            add([&](int r, int c) { return 8 * r + c == k ? value : 0; });
    for (const std::int32_t far : {128, -129, 255, -256})
        add([&](int r, int c) { return (r + c) % 3 ? far : -far; });
    blocks.insert(blocks.end(), random.begin(), random.end());
    if (blocks.size() / 64 % 2 == 0)
        blocks.insert(blocks.end(), random.begin(), random.begin() + 64);
    return blocks;
}

TEST_F(KovaKernelBuilds, ForwardDctOfManyBlocks) {
    std::vector<std::int32_t> random(64 * 501);
    for (auto& v : random)
        v = Between(-128, 127);
    const std::vector<std::int32_t> in = ForwardDctCases(random);
    const unsigned count = static_cast<unsigned>(in.size() / 64);
    ASSERT_EQ(count % 2, 1u);
    auto a = in, b = in;
    plain->forwardDctBlocks(a.data(), count);
    fast->forwardDctBlocks(b.data(), count);
    ASSERT_EQ(a, b);
    for (unsigned n = 0; n < count; ++n) {
        std::array<std::int32_t, 64> one;
        fast->forwardDct(one.data(), in.data() + 64 * n);
        ASSERT_TRUE(std::equal(one.begin(), one.end(), a.begin() + 64 * n)) << n;
    }
}

// Blocks as the colour conversion gives them, from the pixels that take each component
// to its ends, are transformed alike without the range check.
TEST_F(KovaKernelBuilds, ForwardDctOfConvertedBlocks) {
    std::vector<std::uint8_t> pixels(16 * 16 * 3);
    const std::uint8_t ends[][3] = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},
                                    {0, 255, 255}, {0, 0, 255},     {255, 255, 0}};
    std::vector<std::int32_t> converted;
    for (int n = 0; n < 60; ++n) {
        for (std::size_t i = 0; i < pixels.size(); i += 3)
            for (int c = 0; c < 3; ++c)
                pixels[i + c] = n < 6    ? ends[n][c]
                                : n < 12 ? ends[(i / 3 + n) % 6][c]
                                         : static_cast<std::uint8_t>(Next());
        const std::uint8_t* lines[16];
        for (int l = 0; l < 16; ++l)
            lines[l] = pixels.data() + 48 * l;
        std::array<std::int32_t, 384> mb;
        plain->rgbToMacroblock(lines, mb.data());
        for (const std::int32_t v : mb)
            ASSERT_TRUE(v >= -128 && v <= 127) << n << " " << v;
        converted.insert(converted.end(), mb.begin(), mb.end());
    }
    const unsigned count = static_cast<unsigned>(converted.size() / 64) - 1; // odd
    auto a = converted, b = converted;
    plain->forwardDctBlocks(a.data(), count);
    fast->forwardDctConverted(b.data(), count);
    ASSERT_EQ(a, b);
}

// Converted and transformed in one pass as in two, from either order of the channels:
// random pixels, and every cosine pattern of the luma blocks and of the chroma blocks
// (2 x 2 squares a sample) in pairs of colours that take a component to both its ends,
// where the transform's intermediates come nearest their limits.
TEST_F(KovaKernelBuilds, ConvertedAndTransformedInOnePass) {
    const std::uint8_t pairs[][2][3] = {
        {{0, 0, 0}, {255, 255, 255}}, {{255, 0, 0}, {0, 255, 255}}, {{0, 0, 255}, {255, 255, 0}}};
    std::vector<std::uint8_t> pixels(16 * 48), swapped(pixels.size());
    for (int n = 0; n < 2 * 64 * 3 + 200; ++n) {
        const int pattern = n / 3 % 64, u = pattern % 8, v = pattern / 8;
        const bool chromaGrid = n / (64 * 3) == 1;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const int gx = chromaGrid ? x / 2 : x % 8, gy = chromaGrid ? y / 2 : y % 8;
                const double c = std::cos((2 * gx + 1) * u * std::numbers::pi / 16) *
                                 std::cos((2 * gy + 1) * v * std::numbers::pi / 16);
                for (int k = 0; k < 3; ++k)
                    pixels[48 * y + 3 * x + k] = n < 2 * 64 * 3 ? pairs[n % 3][c >= 0][k]
                                                                : static_cast<std::uint8_t>(Next());
            }
        for (std::size_t i = 0; i < pixels.size(); i += 3)
            for (int k = 0; k < 3; ++k)
                swapped[i + k] = pixels[i + 2 - k];
        const std::uint8_t* lines[16];
        const std::uint8_t* swappedLines[16];
        for (int l = 0; l < 16; ++l) {
            lines[l] = pixels.data() + 48 * l;
            swappedLines[l] = swapped.data() + 48 * l;
        }
        std::array<std::int32_t, 384> expected, got;
        plain->rgbToMacroblock(lines, expected.data());
        plain->forwardDctBlocks(expected.data(), 6);
        for (const KovaKernels* k : {plain, fast}) {
            k->rgbToTransformed(lines, got.data());
            ASSERT_EQ(got, expected) << n;
            k->bgrToTransformed(swappedLines, got.data());
            ASSERT_EQ(got, expected) << n;
        }
    }
}

TEST_F(KovaKernelBuilds, InverseDct) {
    for (int n = 0; n < 3000; ++n) {
        std::array<std::int32_t, 64> a{};
        // Sparse blocks (rows and columns without AC), ordinary ones, and values far
        // outside what a valid frame gives, where the arithmetic wraps.
        const std::int32_t range = n % 3 == 0 ? 2048 : n % 3 == 1 ? (1 << 20) : INT32_MAX / 2;
        const int count = 1 + static_cast<int>(Next() % 64);
        for (int i = 0; i < count; ++i)
            a[Next() % 64] = Between(-range, range);
        auto b = a;
        plain->inverseDct(a.data());
        fast->inverseDct(b.data());
        ASSERT_EQ(a, b) << n;
    }
}

TEST_F(KovaKernelBuilds, ColourConversions) {
    for (int n = 0; n < 500; ++n) {
        std::vector<std::uint8_t> pixels(16 * 48);
        // Random bytes, and the extremes 0 and 255 where the sums are largest.
        for (auto& p : pixels)
            p = static_cast<std::uint8_t>(n % 4 == 0 ? (Next() & 1 ? 255 : 0) : Next());
        const std::uint8_t* lines[16];
        for (int i = 0; i < 16; ++i)
            lines[i] = &pixels[48 * ((i * 7 + n) % 16)]; // lines may repeat
        std::array<std::int32_t, 384> a, b;
        plain->rgbToMacroblock(lines, a.data());
        fast->rgbToMacroblock(lines, b.data());
        ASSERT_EQ(a, b) << n;
        // The same pixels blue first give the same macroblock in both builds.
        std::vector<std::uint8_t> swapped(pixels);
        for (std::size_t i = 0; i < swapped.size(); i += 3)
            std::swap(swapped[i], swapped[i + 2]);
        const std::uint8_t* swappedLines[16];
        for (int i = 0; i < 16; ++i)
            swappedLines[i] = swapped.data() + (lines[i] - pixels.data());
        plain->bgrToMacroblock(swappedLines, b.data());
        ASSERT_EQ(b, a) << n;
        fast->bgrToMacroblock(swappedLines, b.data());
        ASSERT_EQ(b, a) << n;

        std::array<std::int32_t, 384> mb;
        for (auto& v : mb)
            v = Between(-256, 255);
        std::array<std::uint8_t, 768> ta, tb;
        plain->macroblockToRgb(mb.data(), ta.data(), 48);
        fast->macroblockToRgb(mb.data(), tb.data(), 48);
        ASSERT_EQ(ta, tb) << n;
    }
}

TEST_F(KovaKernelBuilds, LevelMask) {
    for (int n = 0; n < 5000; ++n) {
        std::array<std::int32_t, 64> f, pos, neg;
        for (int k = 0; k < 64; ++k) {
            pos[k] = Between(1, 4000);
            neg[k] = -Between(1, 4000);
            switch (Next() % 6) {
            case 0:
                f[k] = pos[k];
                break; // on the thresholds
            case 1:
                f[k] = neg[k];
                break;
            case 2:
                f[k] = pos[k] - 1;
                break;
            case 3:
                pos[k] = INT32_MIN;
                neg[k] = INT32_MAX;
                f[k] = Between(-9, 9);
                break;
            default:
                f[k] = Between(-5000, 5000);
                break;
            }
        }
        ASSERT_EQ(plain->levelMask(f.data(), pos.data(), neg.data()),
                  fast->levelMask(f.data(), pos.data(), neg.data()))
            << n;
    }
}

// The vector quantiser against the scalar one, for both builds' roundings, every
// scale and matrix entries from 1 to 255, on values up to the largest it takes: the
// single-precision road, the values just either side of where a level steps, and the
// 32-bit road past what single precision holds; the DC with its own factor, unscaled.
TEST_F(KovaKernelBuilds, AcLevelsMatchTheScalarQuantiser) {
    const KovaEncoderSettings rules[] = {
        {nullptr, 11, 1 << 10, 1, 6, nullptr}, // this build
        {nullptr, 18, 1 << 17, 1, 6, nullptr}, // the older build's matrix transform
    };
    std::int32_t natural[64];
    for (int n = 0; n < 6000; ++n) {
        const KovaEncoderSettings& rule = rules[n % 2];
        // Every fifth set with the finest matrices, where levels past -512 to 511 are held.
        const bool fine = n % 5 == 4;
        for (auto& q : natural)
            q = Between(1, fine ? 4 : 255);
        KovaScaledQ q;
        KovaScaleQ(natural, fine ? 1u : static_cast<unsigned>(Between(1, 63)), rule, q);
        std::array<std::int32_t, 64> f;
        const std::int32_t range = fine         ? 1 << 19
                                   : n % 3 == 0 ? (1 << 26) - 1
                                   : n % 3 == 1 ? 1 << 21
                                                : 40000;
        // Every other set sparse, as most blocks are: whole groups of eight without levels.
        const bool sparse = n % 8 >= 4;
        for (int k = 0; k < 64; ++k) {
            f[k] = Next() % (sparse ? 12 : 4) == 0 ? (sparse ? Between(-range, range) : 0)
                                                   : (sparse ? 0 : Between(-range, range));
            if (n % 6 == 2 && Next() % 2) {
                // Where the truncated factor x f / q crosses a multiple of 2^shift, give or
                // take 1.
                const std::int64_t factor = k == 0 ? kKovaDcFactor : kKovaAcFactor;
                const std::int64_t step =
                    (std::int64_t{1} << rule.quantShift) * Between(1, 520) - rule.quantRound;
                const std::int64_t at = (step * q.q[k] + factor - 1) / factor + Between(-1, 1);
                if (at < (1 << 25))
                    f[k] = static_cast<std::int32_t>(Next() % 2 ? at : 1 - at);
            }
        }
        std::array<std::int32_t, 64> levels;
        std::array<std::int8_t, 64> scan;
        std::uint64_t nonzero = 0;
        ASSERT_TRUE(fast->acLevels(f.data(), q, levels.data(), &nonzero, scan.data()));
        std::uint64_t expectedMask = 0;
        for (int k = 0; k < 64; ++k) { // the mask in scan order, the levels in natural order
            const int i = kKovaZigzag[k];
            const std::int32_t expected =
                KovaQuantise(f[i], i == 0 ? kKovaDcFactor : kKovaAcFactor, q.q[i], q.recip[i],
                             {rule.quantRound, rule.quantShift});
            expectedMask |= static_cast<std::uint64_t>(expected != 0) << k;
            // Only the levels that are not 0 are kept, maybe unclamped, and the DC always.
            if (i == 0) {
                ASSERT_EQ(std::clamp(levels[0], kKovaLevelMin, kKovaLevelMax), expected)
                    << n << " DC f " << f[0] << " q " << q.q[0];
            }
            if (expected != 0) {
                ASSERT_EQ(std::clamp(levels[i], kKovaLevelMin, kKovaLevelMax), expected)
                    << n << " " << i << " f " << f[i] << " q " << q.q[i];
                ASSERT_EQ(scan[k], std::clamp(expected, -128, 127)) << n << " " << k;
            }
        }
        ASSERT_EQ(nonzero, expectedMask);
        // The scalar road picks out the same positions.
        ASSERT_EQ(plain->levelMask(f.data(), q.pos, q.neg), expectedMask) << n;
    }
    // Values it cannot take exactly are left to the scalar quantiser.
    std::array<std::int32_t, 64> f{};
    f[5] = 1 << 26;
    std::array<std::int32_t, 64> levels;
    std::array<std::int8_t, 64> scan;
    std::uint64_t nonzero = 0;
    KovaScaledQ q;
    std::int32_t ones[64];
    for (auto& v : ones)
        v = 1;
    KovaScaleQ(ones, 1, rules[0], q);
    auto levelsOf = [&](const KovaKernels* k, std::int32_t round, unsigned shift) {
        KovaScaledQ r = q;
        r.round = round;
        r.shift = shift;
        r.floatMagnitude = -1;
        return k->acLevels(f.data(), r, levels.data(), &nonzero, scan.data());
    };
    EXPECT_FALSE(levelsOf(fast, 1 << 10, 11));
    f[5] = INT32_MIN;
    EXPECT_FALSE(levelsOf(fast, 1 << 10, 11));
    EXPECT_FALSE(levelsOf(plain, 1 << 10, 11));
    // So are roundings that make a zero coefficient count.
    f[5] = 0;
    EXPECT_FALSE(levelsOf(fast, 1 << 11, 11));
    EXPECT_FALSE(levelsOf(fast, -1, 11));
}

bool SameTokens(const KovaMacroblockTokens& a, const KovaMacroblockTokens& b) {
    return a.count == b.count && a.acCodes == b.acCodes && a.exactCount == b.exactCount &&
           std::equal(a.token, a.token + a.count, b.token) &&
           std::equal(std::begin(a.slot), std::end(a.slot), b.slot) &&
           std::equal(std::begin(a.dc), std::end(a.dc), b.dc) &&
           std::equal(a.exact, a.exact + a.exactCount, b.exact);
}

// A macroblock's tokens from the vector quantiser as from the scalar one, level by level:
// empty, sparse and dense blocks, values on the steps of the levels, levels past a byte
// (with the finest matrices) and past -512 to 511, for both roundings; and blocks the
// single precision does not hold, which the 32-bit road takes.
TEST_F(KovaKernelBuilds, MacroblockTokensMatchTheScalarQuantiser) {
    const KovaEncoderSettings rules[] = {
        {nullptr, 11, 1 << 10, 1, 6, nullptr},
        {nullptr, 18, 1 << 17, 1, 6, nullptr},
    };
    std::int32_t natural[2][64];
    std::vector<std::int32_t> blocks(6 * 64);
    int withExact = 0; // macroblocks with levels past a byte
    for (int n = 0; n < 3000; ++n) {
        const KovaEncoderSettings& rule = rules[n % 2];
        const bool fine = n % 5 == 4;
        KovaScaledQ q[2]; // chroma, luma
        for (int c = 0; c < 2; ++c) {
            for (auto& v : natural[c])
                v = Between(1, fine ? 3 : 255);
            KovaScaleQ(natural[c], fine ? 1u : static_cast<unsigned>(Between(1, 63)), rule, q[c]);
        }
        const std::int32_t range = fine ? 1 << 18 : n % 3 == 0 ? (1 << 26) - 1 : 1 << 21;
        for (int b = 0; b < 6; ++b) {
            // Block by block: empty, sparse or dense.
            const int kind = static_cast<int>(Next() % 3);
            for (int k = 0; k < 64; ++k) {
                std::int32_t& f = blocks[64 * b + k];
                f = kind == 0 ? 0 : Next() % (kind == 1 ? 10 : 2) == 0 ? Between(-range, range) : 0;
                if (n % 4 == 1 && Next() % 3 == 0) { // on a step of the levels, give or take 1
                    const std::int64_t factor = k == 0 ? kKovaDcFactor : kKovaAcFactor;
                    const std::int64_t step =
                        (std::int64_t{1} << rule.quantShift) * Between(1, 600) - rule.quantRound;
                    const std::int64_t at =
                        (step * q[b < 2 ? 0 : 1].q[k] + factor - 1) / factor + Between(-1, 1);
                    if (at < (1 << 25))
                        f = static_cast<std::int32_t>(Next() % 2 ? at : 1 - at);
                }
            }
        }
        const KovaQuantRule r{rule.quantRound, rule.quantShift};
        KovaMacroblockTokens expected, got;
        KovaQuantiseMacroblock(*plain, blocks.data(), q[1], q[0], r, expected);
        ASSERT_TRUE(fast->macroblockTokens(blocks.data(), q[0], q[1], got)) << n;
        ASSERT_TRUE(SameTokens(got, expected)) << n;
        withExact += expected.exactCount > 0;
        // The tokens stand for the levels: one for each coded level that is not 0.
        int levels = 0;
        for (int b = 0; b < 6; ++b)
            for (int k = 1; k <= kKovaLastCodedPosition; ++k) {
                const int i = kKovaZigzag[k];
                levels += KovaQuantise(blocks[64 * b + i], kKovaAcFactor, q[b < 2 ? 0 : 1].q[i],
                                       q[b < 2 ? 0 : 1].recip[i], r) != 0;
            }
        ASSERT_EQ(expected.acCodes, levels) << n;
    }
    EXPECT_GT(withExact, 300);
    // A value past what the kernel takes leaves the macroblock to the scalar quantiser.
    std::fill(blocks.begin(), blocks.end(), 0);
    blocks[64 * 3 + 9] = 1 << 26;
    KovaScaledQ q;
    std::int32_t ones[64];
    std::fill(std::begin(ones), std::end(ones), 1);
    KovaScaleQ(ones, 1, rules[0], q);
    KovaMacroblockTokens t;
    EXPECT_FALSE(fast->macroblockTokens(blocks.data(), q, q, t));
    EXPECT_FALSE(plain->macroblockTokens(blocks.data(), q, q, t));
}

// The single-precision road takes a rounding and magnitudes only while its numerator
// stays below 2^24; the matrix says how far that is.
TEST(KovaQuantiser, SinglePrecisionReachFollowsTheMatrix) {
    std::int32_t natural[64];
    for (auto& v : natural)
        v = 100;
    const KovaEncoderSettings thisBuild{nullptr, 11, 1 << 10, 1, 6, nullptr};
    const KovaEncoderSettings older{nullptr, 18, 1 << 17, 1, 6, nullptr};
    const KovaEncoderSettings zeroCounts{nullptr, 11, 1 << 11, 1, 6, nullptr};
    KovaScaledQ q;
    KovaScaleQ(natural, 10, thisBuild, q); // terms up to 1024 x 1000
    EXPECT_EQ(q.floatMagnitude, ((1 << 24) - 1 - 1024 * 1000) / 16);
    KovaScaleQ(natural, 200, thisBuild, q); // 1024 x 20000 is past 2^24
    EXPECT_LT(q.floatMagnitude, 0);
    KovaScaleQ(natural, 1, older, q); // 2^17 x 100 is not
    EXPECT_EQ(q.floatMagnitude, ((1 << 24) - 1 - (1 << 17) * 100) / 16);
    KovaScaleQ(natural, 2, older, q); // 2^17 x 200 is
    EXPECT_LT(q.floatMagnitude, 0);
    KovaScaleQ(natural, 1, zeroCounts, q);
    EXPECT_LT(q.floatMagnitude, 0);
}

bool SameScaled(const KovaScaledQ& a, const KovaScaledQ& b) {
    auto same = [](const auto& x, const auto& y) {
        return std::equal(std::begin(x), std::end(x), y);
    };
    return same(a.q, b.q) && same(a.recip, b.recip) && same(a.pos, b.pos) && same(a.neg, b.neg) &&
           same(a.mul, b.mul) && same(a.mulShift, b.mulShift) && same(a.divisor, b.divisor) &&
           same(a.upTerm, b.upTerm) && same(a.downTerm, b.downTerm) &&
           a.floatMagnitude == b.floatMagnitude && a.round == b.round && a.shift == b.shift;
}

// Kept matrices are those that scaling would make now, whichever of matrix, scale,
// rounding and shift changed, and a try's two stay while it asks for them in turn: the
// luma one found kept, then the chroma one made in the room of the oldest.
TEST(KovaQuantiser, KeptScaledMatricesAreThoseScalingMakes) {
    std::int32_t luma[64], chroma[64], changed[64];
    for (int k = 0; k < 64; ++k) {
        luma[k] = 2 + k % 19;
        chroma[k] = 3 + k % 7;
        changed[k] = luma[k] + (k == 37);
    }
    const KovaEncoderSettings thisBuild{nullptr, 11, 1 << 10, 1, 6, nullptr};
    const KovaEncoderSettings otherRound{nullptr, 11, 1 << 9, 1, 6, nullptr};
    const KovaEncoderSettings older{nullptr, 18, 1 << 17, 1, 6, nullptr};
    struct Try {
        const std::int32_t* first;
        const std::int32_t* second;
        unsigned scale;
        const KovaEncoderSettings* settings;
    } tries[] = {
        {luma, chroma, 4, &thisBuild},    {luma, chroma, 3, &thisBuild},
        {luma, chroma, 5, &thisBuild},    {luma, changed, 4, &thisBuild},
        {changed, chroma, 4, &thisBuild}, {luma, chroma, 4, &otherRound},
        {luma, chroma, 4, &older},        {luma, chroma, 6, &thisBuild},
        {luma, chroma, 7, &thisBuild},    {luma, chroma, 63, &thisBuild},
        {luma, chroma, 4, &thisBuild},    {chroma, luma, 4, &thisBuild},
        {luma, luma, 1, &thisBuild},
    };
    KovaScaledQCache cache;
    for (const Try& t : tries) {
        const KovaScaledQ& first = cache.Scaled(t.first, t.scale, *t.settings);
        const KovaScaledQ& second = cache.Scaled(t.second, t.scale, *t.settings);
        KovaScaledQ expected;
        KovaScaleQ(t.first, t.scale, *t.settings, expected);
        EXPECT_TRUE(SameScaled(first, expected)) << t.scale;
        KovaScaleQ(t.second, t.scale, *t.settings, expected);
        EXPECT_TRUE(SameScaled(second, expected)) << t.scale;
    }
}

TEST(KovaKernels, TheSetInUseIsOneOfTheTwo) {
    const KovaKernels* inUse = &KovaKernelsInUse();
    EXPECT_TRUE(inUse == &KovaPlainKernels() || inUse == KovaAvx2Kernels());
}

} // namespace
