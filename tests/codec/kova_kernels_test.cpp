#include "codec/kova_kernels.h"

#include <array>
#include <climits>
#include <cstdint>
#include <gtest/gtest.h>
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
        for (auto& p : pixels)
            p = static_cast<std::uint8_t>(Next());
        const std::uint8_t* lines[16];
        for (int i = 0; i < 16; ++i)
            lines[i] = &pixels[48 * ((i * 7 + n) % 16)]; // lines may repeat
        std::array<std::int32_t, 384> a, b;
        plain->rgbToMacroblock(lines, a.data());
        fast->rgbToMacroblock(lines, b.data());
        ASSERT_EQ(a, b) << n;

        std::array<std::int32_t, 384> mb;
        for (auto& v : mb)
            v = Between(-256, 255);
        std::array<std::uint8_t, 768> ta, tb;
        plain->macroblockToRgbTile(mb.data(), ta.data());
        fast->macroblockToRgbTile(mb.data(), tb.data());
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

TEST(KovaKernels, TheSetInUseIsOneOfTheTwo) {
    const KovaKernels* inUse = &KovaKernelsInUse();
    EXPECT_TRUE(inUse == &KovaPlainKernels() || inUse == KovaAvx2Kernels());
}

} // namespace
