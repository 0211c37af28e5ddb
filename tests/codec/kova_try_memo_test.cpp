// A frame searched again from another start scale, from what its earlier searches
// learnt, comes out as a search of its own from that start: the same bytes, scale,
// turns and texts, whether the memo alone answers or the engine codes what it lacks.
#include "codec/kova_codec.h"
#include "codec/kova_engine.h"
#include "codec/kova_tables.h"
#include "codec/kova_try_memo.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "codec/kova_test_support.h"

namespace {

using kova_test::EncodedFrame;
using Heard = kova_test::HeardSearch;

constexpr int kWidth = 96, kHeight = 64;

EncodedFrame Plain(CKovaEngine& engine, const std::vector<std::uint8_t>& frame,
                   std::uint32_t budget, std::uint16_t start) {
    return kova_test::EncodeOnEngine(engine, FramePixels{frame.data()}, budget, start);
}

TEST(KovaTryMemo, SearchAgainFromAnotherStartMatchesAFreshSearch) {
    KovaSetDefaultTables();
    const auto plainEngine = kova_test::OneThreadEngine(kWidth, kHeight, 2);
    const auto learningEngine = kova_test::OneThreadEngine(kWidth, kHeight, 2);
    ASSERT_TRUE(plainEngine && learningEngine);
    CKovaEngine &plain = *plainEngine, &learning = *learningEngine;
    const std::uint32_t slotWords = plain.Macroblocks() * kKovaSlotBytesPerMacroblock / 4;
    const auto frame = kova_test::NaturalFrame(kWidth, kHeight, 3);
    // A roomy budget, a usual one, and one no scale fits (its text is heard too).
    for (std::uint32_t budget : {3000u, 1200u, 40u}) {
        KovaTryMemo memo;
        memo.Reserve(slotWords);
        learning.UseTryMemo(&memo);
        Plain(learning, frame, budget, 20); // the first search, from 20
        unsigned fromMemo = 0;
        for (std::uint16_t start : {20, 19, 21, 17, 24, 1, 63, 0, 8, 9}) {
            SCOPED_TRACE("budget " + std::to_string(budget) + ", start " + std::to_string(start));
            const EncodedFrame expected = Plain(plain, frame, budget, start);
            // From the memo alone where it knows every try the search asks for ...
            std::vector<std::uint32_t> words(slotWords);
            Heard heard;
            std::uint16_t scale = 0;
            const std::uint32_t bytes = KovaFitFromMemo(memo, words.data(), budget,
                                                        kKovaMinFillRatio, start, &scale, heard);
            if (bytes != 0) {
                ++fromMemo;
                EXPECT_EQ(std::vector<std::uint32_t>(words.begin(), words.begin() + bytes / 4),
                          expected.words);
                EXPECT_EQ(scale, expected.scale);
                EXPECT_EQ(heard.events, expected.events);
            }
            // ... and otherwise by the engine, the memo answering what it knows.
            const EncodedFrame again = Plain(learning, frame, budget, start);
            EXPECT_EQ(again.words, expected.words);
            EXPECT_EQ(again.scale, expected.scale);
            EXPECT_EQ(again.events, expected.events);
        }
        EXPECT_GT(fromMemo, 0u) << "budget " << budget;
        EXPECT_GT(memo.Answered(), 0u);
        learning.UseTryMemo(nullptr);
    }
}

} // namespace
