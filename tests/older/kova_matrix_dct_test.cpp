#include "older/kova_matrix_dct.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <numbers>

#include "codec/kova_tables.h"

namespace {

using Block = std::array<std::int32_t, 64>;

Block Flat(std::int32_t value) {
    Block b;
    b.fill(value);
    return b;
}

Block Transformed(const Block& in) {
    Block out;
    KovaMatrixForwardDct(out.data(), in.data());
    return out;
}

// Restores the built-in tables after a test that loads others.
class MatrixDct : public ::testing::Test {
protected:
    void SetUp() override { KovaSetDefaultTables(); }
    void TearDown() override { KovaSetDefaultTables(); }
};

TEST_F(MatrixDct, FlatBlockOf100) {
    const Block out = Transformed(Flat(100));
    EXPECT_EQ(out[0], 104855835);
    // The floor-rounded cosine rows above frequency 0 each sum to -4, not 0: the
    // column pass turns that into a small term down column 0, which quantises to 0.
    for (int i = 1; i < 64; ++i)
        EXPECT_EQ(out[i], i % 8 == 0 ? -2262 : 0) << i;
}

TEST_F(MatrixDct, FlatBlockOfMinus128ComesCloseToTheLimit) {
    const Block out = Transformed(Flat(-128));
    EXPECT_EQ(out[0], -134212225);
    for (int i = 1; i < 64; ++i) {
        const std::int32_t want = i < 8 ? 11585 : i % 8 == 0 ? 2897 : 0;
        EXPECT_EQ(out[i], want) << i;
    }
}

TEST_F(MatrixDct, Impulse) {
    Block in{};
    in[0] = 100;
    const Block out = Transformed(in);
    EXPECT_EQ(out[0], 1639278);
    EXPECT_EQ(out[1], 2273557);
    EXPECT_EQ(out[2], 2141777);
    EXPECT_EQ(out[3], 1927455);
}

TEST_F(MatrixDct, InPlaceGivesTheSameResult) {
    Block in;
    for (int i = 0; i < 64; ++i)
        in[i] = (i * 37 % 256) - 128;
    const Block apart = Transformed(in);
    Block same = in;
    KovaMatrixForwardDct(same.data(), same.data());
    EXPECT_EQ(same, apart);
}

// The products' roundings: an arithmetic shift after the rounding term, so
// negative sums round toward minus infinity after the offset.
TEST(MatrixDctProducts, RoundingOfEachProduct) {
    struct Case {
        std::int32_t sum, rows, columns;
    };
    const Case cases[] = {
        {0, 0, 0},
        {1, 1, 1},
        {-1, 0, 0},
        {2048, 1, 128},
        {-2047, 0, -127},
        {-2048, -1, -128},
        {-2049, -1, -128},
        {-15, 0, 0},
        {-16, 0, -1},
        {-17, 0, -1},
        {1 << 30, 1 << 19, 1 << 26},
    };
    for (const Case& c : cases) {
        // A = identity, B = the sum in every entry: each entry of A x B is the sum.
        Block a{}, b = Flat(c.sum), out;
        for (int i = 0; i < 8; ++i)
            a[9 * i] = 1;
        KovaMatrixDctRows(out.data(), a.data(), b.data());
        EXPECT_EQ(out[0], c.rows) << c.sum;
        EXPECT_EQ(out[63], c.rows) << c.sum;
        KovaMatrixDctColumns(out.data(), a.data(), b.data());
        EXPECT_EQ(out[0], c.columns) << c.sum;
        EXPECT_EQ(out[63], c.columns) << c.sum;
    }
}

TEST(MatrixDctProducts, OutMayBeAnOperand) {
    Block a, b;
    for (int i = 0; i < 64; ++i) {
        a[i] = i * 1000 - 30000;
        b[i] = 64 - i * 3;
    }
    Block apart;
    KovaMatrixDctColumns(apart.data(), a.data(), b.data());
    Block overA = a;
    KovaMatrixDctColumns(overA.data(), overA.data(), b.data());
    EXPECT_EQ(overA, apart);
    Block overB = b;
    KovaMatrixDctColumns(overB.data(), a.data(), overB.data());
    EXPECT_EQ(overB, apart);
}

// 2^17 times the orthonormal 2-D DCT-II, for the pixel range's extreme blocks:
// each frequency's own basis pattern at full swing drives its sums the hardest.
TEST_F(MatrixDct, ScaledOrthonormalTransformAtFullSwing) {
    const auto basis = [](int u, int x) {
        const double c = u == 0 ? 1 / std::numbers::sqrt2 : 1.0;
        return 0.5 * c * std::cos((2 * x + 1) * u * std::numbers::pi / 16);
    };
    for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u) {
            Block in;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    in[8 * y + x] = basis(v, y) * basis(u, x) >= 0 ? 127 : -128;
            const Block out = Transformed(in);
            for (int q = 0; q < 8; ++q) {
                for (int p = 0; p < 8; ++p) {
                    double exact = 0;
                    for (int y = 0; y < 8; ++y)
                        for (int x = 0; x < 8; ++x)
                            exact += in[8 * y + x] * basis(q, y) * basis(p, x);
                    // The matrix's floor rounding and the two shifts cost up to
                    // about 12000 units, well under 2^18, the finest level step.
                    EXPECT_NEAR(out[8 * q + p], 131072.0 * exact, 16384.0)
                        << "pattern " << v << "," << u << " entry " << q << "," << p;
                }
            }
        }
    }
}

// The transform multiplies with the working matrix, whatever was loaded.
TEST_F(MatrixDct, UsesTheLoadedCosineMatrix) {
    const Block before = Transformed(Flat(100));
    KovaTables tables;
    KovaGetTables(&tables);
    for (auto& entry : tables.cosine)
        entry = static_cast<std::int16_t>(entry / 2);
    KovaSetTables(&tables);
    const Block after = Transformed(Flat(100));
    EXPECT_NE(after[0], before[0]);
    EXPECT_NEAR(after[0], before[0] / 4.0, before[0] / 1000.0);
}

// A loaded matrix far from the cosines can take the sums past 32 bits: they wrap
// as 32-bit arithmetic does, without overflowing.
TEST_F(MatrixDct, SumsPastThirtyTwoBitsWrap) {
    KovaTables tables;
    KovaGetTables(&tables);
    for (auto& entry : tables.cosine)
        entry = -32768;
    KovaSetTables(&tables);
    // Row pass: (8 x -128 x -32768 + 2047) >> 11 = 16384 everywhere. Column pass:
    // 8 x -32768 x 16384 = -2^32, which wraps to 0; (0 + 15) >> 4 = 0.
    const Block out = Transformed(Flat(-128));
    EXPECT_EQ(out, Block{});
    // With 127: row pass -16256; column pass 2^32 - 2^25 wraps to -2^25; >> 4.
    const Block out127 = Transformed(Flat(127));
    EXPECT_EQ(out127, Flat(-(1 << 21)));
}

} // namespace
