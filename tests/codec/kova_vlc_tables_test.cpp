#include "codec/kova_bitstream.h"
#include "codec/kova_vlc_tables.h"

#include <gtest/gtest.h>
#include <set>

namespace {

TEST(KovaVlcTables, CodesSplitIntoTheTwoDecodeTables) {
    const auto& a = KovaDecodeTableA();
    const auto& b = KovaDecodeTableB();
    EXPECT_EQ(a[0].word, kKovaEobWord);
    EXPECT_EQ(a[1].word, kKovaEscapeWord);
    std::set<std::uint16_t> words;
    for (const auto& e : a) {
        EXPECT_GE(e.length, 2u);
        EXPECT_LE(e.length, 13u);
        EXPECT_NE(e.code & 0xFF00, 0) << "table A code begins with eight zeros";
        words.insert(e.word);
    }
    for (const auto& e : b) {
        EXPECT_GE(e.length, 6u);
        EXPECT_LE(e.length, 9u);
        words.insert(e.word);
    }
    EXPECT_EQ(words.size(), 2u + 2u * kKovaAcCodeCount); // no run-level word twice
}

// The fast look-ups must agree with matching entry by entry, for every bit pattern.
TEST(KovaVlcTables, FastMatchingEqualsLinearMatching) {
    for (std::uint32_t v = 0; v < 0x10000; ++v) {
        auto same = [v](KovaMatch fast, KovaMatch slow, const char* table) {
            EXPECT_EQ(fast.length, slow.length) << table << " " << v;
            if (slow.length) {
                EXPECT_EQ(fast.word, slow.word) << table << " " << v;
            }
        };
        same(KovaMatchTableA(v), KovaMatchLinear(KovaDecodeTableA(), v), "A");
        same(KovaMatchTableB(v), KovaMatchLinear(KovaDecodeTableB(), v), "B");
        same(KovaMatchDcLuma(v), KovaMatchLinear(KovaDecodeDcLuma(), v), "DC luma");
        same(KovaMatchDcChroma(v), KovaMatchLinear(KovaDecodeDcChroma(), v), "DC chroma");
        // The short table finds every code of up to 10 bits and only those.
        const KovaMatch a = KovaMatchTableA(v);
        const KovaShortCode& c = KovaMatchShort(v);
        if (a.length > 0 && a.length <= kKovaShortBits) {
            ASSERT_EQ(c.length, a.length) << v;
            const std::uint16_t word =
                c.run == kKovaShortEob ? kKovaEobWord
                : c.run == kKovaShortEscape
                    ? kKovaEscapeWord
                    : static_cast<std::uint16_t>((c.run << 10) | (c.level & 0x3FF));
            EXPECT_EQ(word, a.word) << v;
        } else {
            EXPECT_EQ(c.length, 0u) << v;
        }
    }
    // Only twelve leading zeros or more match nothing: every other pattern is a code.
    EXPECT_EQ(KovaMatchTableB(0x0008 << 8).length, 0u);
    EXPECT_EQ(KovaMatchTableA(0x00FF).length, 0u);
}

TEST(KovaVlcTables, EveryEncoderCodeDecodesToItsRunAndLevel) {
    const auto& enc = KovaAcEncodeCodes();
    int coded = 0;
    for (int run = 0; run < kKovaTableRuns; ++run)
        for (int level = 1; level < kKovaAcLevelLimit[run]; ++level)
            for (int sign = 0; sign < 2; ++sign) {
                const int signedLevel = sign ? -level : level;
                const std::uint32_t e = KovaAcEncodeCode(enc, run, signedLevel);
                const unsigned bits = e & ((1u << kKovaEncodeLengthBits) - 1);
                ASSERT_GT(bits, 0u) << run << "/" << level;
                EXPECT_EQ(e >> kKovaEncodeLengthBits & 1, static_cast<unsigned>(sign));
                const std::uint32_t code = e >> kKovaEncodeLengthBits;
                const std::uint32_t aligned = code << (24 - bits); // 24-bit window
                KovaMatch m = KovaMatchTableA(aligned >> 8);
                unsigned length = m.length;
                if (!m.length) {
                    m = KovaMatchTableB(aligned & 0xFFFF);
                    length = m.length + 8;
                }
                EXPECT_EQ(length, bits);
                EXPECT_EQ(m.word, static_cast<std::uint16_t>((run << 10) | (signedLevel & 0x3FF)));
                ++coded;
            }
    EXPECT_EQ(coded, 2 * kKovaAcCodeCount);
    // Beyond the table's levels and runs, the escape.
    for (int run = 0; run < kKovaEncodeRuns; ++run) {
        const int limit = run < kKovaTableRuns ? kKovaAcLevelLimit[run] : 1;
        for (int level : {limit, 41, 511})
            for (int sign : {1, -1})
                EXPECT_EQ(KovaAcEncodeCode(enc, run, sign * level), 0u) << run << "/" << level;
    }
}

TEST(KovaVlcTables, ZigzagIsAPermutation) {
    std::set<int> seen(kKovaZigzag, kKovaZigzag + 64);
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_EQ(kKovaZigzag[2], 8);
    EXPECT_EQ(kKovaZigzag[61], 55);
    EXPECT_EQ(kKovaZigzag[63], 63);
}

} // namespace
