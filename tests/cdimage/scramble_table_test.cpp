/*
 * Checks the program's scramble table and DescrambleSector against the tests' own scrambler, whose
 * first bytes are themselves pinned to fixed values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "cdimage/descrambler.h"
#include "cdimage/scramble_table.h"
#include "synthetic_image.h"

using namespace quillon_test;

TEST(ScrambleTable, OwnScramblerGivesTheStandardSequence) {
    const Bytes start = ScrambleSequence(8);
    EXPECT_EQ(start, (Bytes{0x01, 0x80, 0x00, 0x60, 0x00, 0x28, 0x00, 0x1E}));
}

TEST(ScrambleTable, MatchesTheShiftRegisterOverTheWholeSector) {
    const Bytes expected = ScrambleSequence(quillon::kScrambledBytes);
    // The size must hold first, because std::equal reads as many table entries as expected has.
    ASSERT_EQ(quillon::ScrambleTable.size(), 2340u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), quillon::ScrambleTable.begin()));
}

TEST(Descrambler, RestoresThePlainSectorAndLeavesTheSyncField) {
    const Bytes plain = PlainSector({0x00, 0x02, 0x05}, 3);
    Bytes sector = Scramble(plain);
    // Without this, a descrambler that did nothing could pass.
    ASSERT_NE(sector, plain);
    ASSERT_TRUE(std::equal(plain.begin(), plain.begin() + 12, sector.begin()));
    quillon::DescrambleSector(std::span<std::uint8_t, 2352>(sector.data(), sector.size()));
    EXPECT_EQ(sector, plain);
}
