#include "codec/kova_bitstream.h"
#include "codec/kova_vlc_tables.h"

#include <gtest/gtest.h>
#include <random>
#include <set>
#include <vector>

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
                const unsigned bits = e & kKovaEncodeLengthMask;
                ASSERT_GT(bits, 0u) << run << "/" << level;
                ASSERT_LE(bits, 17u) << run << "/" << level;
                // The bit between slack and code is clear, for the sum of two entries.
                EXPECT_EQ(e >> (kKovaEncodeCodeShift - 1) & 1, 0u) << run << "/" << level;
                EXPECT_EQ(e >> kKovaEncodeCodeShift & 1, static_cast<unsigned>(sign));
                const std::uint32_t code = e >> kKovaEncodeCodeShift;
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
                EXPECT_EQ(KovaAcEncodeCode(enc, run, sign * level), kKovaEncodeEscape)
                    << run << "/" << level;
    }
}

// The counting form gives each code's bits with the standard escape, and one code, and
// nothing for level 0 and run 63, where a finished block reads; nor do the writer's
// codes of level 0.
TEST(KovaVlcTables, CountingEntriesHoldTheBitsAndOneCode) {
    const std::uint16_t* counts = KovaAcCountAtLevelZero(KovaAcCountCodes());
    for (int level = -kKovaEncodeLevelOffset; level < kKovaEncodeLevelOffset; ++level)
        for (int run = 0; run < kKovaEncodeRuns; ++run) {
            const std::uint16_t c = counts[level * kKovaEncodeRuns + run];
            if (level == 0 || run == kKovaEncodeRuns - 1) {
                EXPECT_EQ(c, 0u) << run;
                continue;
            }
            const std::uint32_t e =
                KovaAcEncodeCode(KovaAcEncodeCodes(), static_cast<unsigned>(run), level);
            const unsigned bits = e == kKovaEncodeEscape ? kKovaEscapeBits + kKovaEscapeWordBits
                                                         : e & kKovaEncodeLengthMask;
            ASSERT_EQ(c, kKovaCountCode + bits) << run << "/" << level;
        }
    for (int run = -1; run < kKovaEncodeRuns - 1; ++run)
        EXPECT_EQ(counts[run], 0u) << run;
    for (unsigned run = 0; run < kKovaEncodeRuns; ++run)
        EXPECT_EQ(KovaAcEncodeCode(KovaAcEncodeCodes(), run, 0), 0u) << run;
    // A macroblock's AC bits stay below the code unit: six blocks of 61 escapes.
    EXPECT_LT(6u * 61u * (kKovaEscapeBits + kKovaEscapeWordBits), kKovaCountCode);
}

// The AC codes of levels in scan order (positions 1 to 61), with the standard escape:
// their bits and, summed from the table, what they could lose at a finer scale.
struct CodedLevels {
    unsigned bits = 0;
    unsigned slack = 0;
};
CodedLevels Code(const std::vector<int>& levels) {
    CodedLevels c;
    int next = 1;
    for (int k = 1; k < static_cast<int>(levels.size()); ++k) {
        if (levels[static_cast<std::size_t>(k)] == 0)
            continue;
        const int run = k - next;
        next = k + 1;
        const std::uint32_t e =
            KovaAcEncodeCode(KovaAcEncodeCodes(), run, levels[static_cast<std::size_t>(k)]);
        if (e == kKovaEncodeEscape) {
            c.bits += kKovaEscapeBits + kKovaEscapeWordBits;
            c.slack += KovaEscapeSlack()[static_cast<std::size_t>(run)];
        } else {
            c.bits += e & kKovaEncodeLengthMask;
            c.slack += KovaEncodeSlack(e);
        }
    }
    return c;
}

// Levels that only grow, and zeros that turn into levels, never take fewer bits than
// the codes' bits less their slack, and the slack is not loose where nothing can split.
TEST(KovaVlcTables, SlackBoundsTheBitsOfGrownLevels) {
    // A run of one before a 5 splits into two shorter codes: 13 bits become 12.
    std::vector<int> before(62, 0), after(62, 0);
    before[2] = 5;
    after[1] = 1;
    after[2] = 5;
    EXPECT_LT(Code(after).bits, Code(before).bits);
    EXPECT_GE(Code(after).bits + Code(before).slack, Code(before).bits);
    for (int level : {1, -1, 2, 40}) { // run 0: nothing can come between
        const std::uint32_t e = KovaAcEncodeCode(KovaAcEncodeCodes(), 0, level);
        EXPECT_EQ(KovaEncodeSlack(e), 0u) << level;
    }
    EXPECT_EQ(KovaEscapeSlack()[0], 0u);
    // An escape of a level the table holds at shorter runs: a new level in its run
    // leaves it a short code, (1, 1) and (0, 6) in 13 bits where the escape took 22.
    std::vector<int> escaped(62, 0), split(62, 0);
    escaped[3] = 6;
    split[2] = 1;
    split[3] = 6;
    ASSERT_EQ(Code(escaped).bits, kKovaEscapeBits + kKovaEscapeWordBits);
    EXPECT_GE(Code(split).bits + Code(escaped).slack, Code(escaped).bits);

    std::mt19937 random(22);
    auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int trial = 0; trial < 20000; ++trial) {
        std::vector<int> coarse(62, 0);
        const int count = 1 + below(12);
        for (int i = 0; i < count; ++i) {
            const int magnitude = below(4) == 0 ? 1 + below(60) : 1 + below(3);
            coarse[static_cast<std::size_t>(1 + below(61))] = below(2) ? magnitude : -magnitude;
        }
        std::vector<int> fine = coarse;
        for (std::size_t k = 1; k < fine.size(); ++k) {
            int& v = fine[k];
            if (v != 0 && below(3) == 0)
                v += (v > 0 ? 1 : -1) * (1 + below(30));
            else if (v == 0 && below(5) == 0)
                v = below(2) ? 1 + below(3) : -1 - below(3);
        }
        const CodedLevels c = Code(coarse);
        ASSERT_GE(Code(fine).bits + c.slack, c.bits) << trial;
    }
}

// Each DC entry of version 3, read as the decoder reads it (the size code, then that many
// bits, the negative differences below half their range), gives back its difference.
TEST(KovaVlcTables, EveryDcEncodeEntryDecodesToItsDifference) {
    struct Component {
        const KovaDcEncodeTable& table;
        KovaMatch (*match)(std::uint32_t);
    } components[] = {{KovaDcEncodeLuma(), KovaMatchDcLuma},
                      {KovaDcEncodeChroma(), KovaMatchDcChroma}};
    for (const auto& c : components)
        for (int diff = -kKovaDcDifferenceOffset; diff <= kKovaDcDifferenceOffset; ++diff) {
            const std::uint32_t e =
                c.table[static_cast<std::size_t>(diff + kKovaDcDifferenceOffset)];
            const unsigned length = e & ((1u << kKovaDcEncodeLengthBits) - 1);
            const std::uint32_t bits = e >> kKovaDcEncodeLengthBits;
            ASSERT_GE(length, 2u) << diff;
            ASSERT_LE(length, 16u) << diff;
            ASSERT_EQ(bits >> length, 0u) << diff;
            const std::uint32_t aligned = bits << (32 - length); // first bit at bit 31
            const KovaMatch m = c.match(aligned >> 16);
            ASSERT_GT(m.length, 0u) << diff;
            const unsigned size = m.word;
            ASSERT_EQ(m.length + size, length) << diff;
            const std::uint32_t v = size ? (aligned << m.length) >> (32 - size) : 0;
            const int decoded =
                size && v < (1u << (size - 1)) ? static_cast<int>(v) - ((1 << size) - 1) : int(v);
            EXPECT_EQ(decoded, diff);
        }
}

// The coder's tokens find the AC codes and counts of their level and run, and the DC
// codes of both versions with the end of block before them where a block comes first,
// as a put of (code, length) writes them, without slack and counting their bits only.
TEST(KovaVlcTables, TokensHoldTheCodesOfTheirLevelsAndDcs) {
    const std::uint32_t* codes = KovaTokenCodes();
    const std::uint16_t* counts = KovaTokenCounts();
    const std::uint16_t* acCounts = KovaAcCountAtLevelZero(KovaAcCountCodes());
    for (int level = -kKovaTokenLevels; level < kKovaTokenLevels; ++level)
        for (int run = 0; run < kKovaEncodeRuns; ++run) {
            const int token = level * kKovaEncodeRuns + run;
            ASSERT_EQ(codes[token], KovaAcEncodeCode(KovaAcEncodeCodes(), run, level)) << token;
            ASSERT_EQ(counts[token], acCounts[token]) << token;
        }
    struct Dc {
        int token;
        std::uint32_t bits; // as written: code, then length
        unsigned length;
    };
    std::vector<Dc> dcs = {{kKovaTokenEob, kKovaEobCode, kKovaEobBits}};
    for (const int level : {-512, -1, 0, 1, 300, 511}) {
        const auto bits = static_cast<std::uint32_t>(level) & 0x3FF;
        dcs.push_back({kKovaTokenDcV2 + (level & 0x3FF), bits, kKovaDcBits});
        dcs.push_back({kKovaTokenEobDcV2 + (level & 0x3FF), (kKovaEobCode << 10) | bits, 12});
    }
    for (const int diff : {-255, -3, 0, 1, 128, 255}) {
        const auto at = static_cast<std::size_t>(diff + kKovaDcDifferenceOffset);
        const std::uint32_t chroma = KovaDcEncodeChroma()[at], luma = KovaDcEncodeLuma()[at];
        const unsigned cl = chroma & 31, ll = luma & 31;
        dcs.push_back({kKovaTokenDcChroma + diff + kKovaDcDifferenceOffset, chroma >> 5, cl});
        dcs.push_back({kKovaTokenEobDcChroma + diff + kKovaDcDifferenceOffset,
                       (kKovaEobCode << cl) | (chroma >> 5), cl + 2});
        dcs.push_back({kKovaTokenEobDcLuma + diff + kKovaDcDifferenceOffset,
                       (kKovaEobCode << ll) | (luma >> 5), ll + 2});
    }
    for (const Dc& d : dcs) {
        const std::uint32_t e = codes[d.token];
        EXPECT_EQ(e >> kKovaEncodeCodeShift, d.bits) << d.token;
        EXPECT_EQ(e & kKovaEncodeLengthMask, d.length) << d.token;
        EXPECT_EQ(KovaEncodeSlack(e), 0u) << d.token;
        EXPECT_EQ(counts[d.token], d.length) << d.token;
    }
    EXPECT_LE(kKovaTokenEnd, 32768);
}

TEST(KovaVlcTables, ZigzagIsAPermutation) {
    std::set<int> seen(kKovaZigzag, kKovaZigzag + 64);
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_EQ(kKovaZigzag[2], 8);
    EXPECT_EQ(kKovaZigzag[61], 55);
    EXPECT_EQ(kKovaZigzag[63], 63);
}

} // namespace
