/*
 * Checks that the codec's shared tables start at their defaults, survive a set and get byte for
 * byte, and keep the transposed cosine copy in step.
 */
#include "codec/kova_tables.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(KovaTables, DefaultsAtStart) {
    KovaTables t;
    KovaGetTables(&t);
    EXPECT_EQ(t.lumaQ[0], 2);
    EXPECT_EQ(t.lumaQ[1], 16);
    EXPECT_EQ(t.chromaQ[63], 83);
    EXPECT_EQ(0, std::memcmp(t.lumaQ, t.chromaQ, 64));
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(t.cosine[x], 23170);
    EXPECT_EQ(t.cosine[8], 32138);
    EXPECT_EQ(t.cosine[9], 27245);
    // Negative entries round down, so 32138 mirrors to -32139.
    EXPECT_EQ(t.cosine[15], -32139);
    const std::int16_t row4[8] = {23170, -23171, -23171, 23170, 23170, -23171, -23171, 23170};
    EXPECT_EQ(0, std::memcmp(&t.cosine[32], row4, sizeof row4));
}

TEST(KovaTables, SetThenGetRoundTripsAnyRecordAndTransposes) {
    KovaTables saved;
    KovaGetTables(&saved);
    KovaTables t;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&t);
    // 37 is odd, so the 256 bytes all differ and a misplaced one shows.
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    KovaSetTables(&t);
    KovaTables back;
    KovaGetTables(&back);
    EXPECT_EQ(0, std::memcmp(&t, &back, sizeof t));
    const auto& w = KovaWorking();
    // For u = 4, x = 1, entry 33 moves to 12.
    for (int u = 0; u < 8; ++u)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(w.cosineTransposed[8 * x + u], t.cosine[8 * u + x]);
    KovaSetDefaultTables();
    KovaGetTables(&back);
    EXPECT_EQ(0, std::memcmp(&KovaDefaultTables(), &back, sizeof back));
    // Puts back the tables found at entry, since later tests share them.
    KovaSetTables(&saved);
}

} // namespace
