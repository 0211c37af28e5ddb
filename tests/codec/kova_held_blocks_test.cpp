// An engine that encodes the frame of its last encode again, under the caller's key
// for it, searches from the transformed blocks it still holds; any other frame, or a
// doubt about it, is transformed anew.
#include "codec/kova_codec.h"
#include "codec/kova_encoder_settings.h"
#include "codec/kova_engine.h"
#include "codec/kova_fdct.h"
#include "codec/kova_tables.h"
#include "codec/kova_try_memo.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "kova_test_support.h"

namespace {

using kova_test::EncodedFrame;

// Rows of 288 bytes need no padding, so the same buffer reads as a DIB too.
constexpr int kWidth = 96, kHeight = 64;

EncodedFrame Encode(CKovaEngine& engine, FramePixels image, std::uint32_t budget,
                    std::uint16_t start, std::uint64_t key) {
    return kova_test::EncodeOnEngine(engine, image, budget, start, key);
}

void SameMathOtherTransform(std::int32_t* out, const std::int32_t* in) {
    KovaForwardDct(out, in);
}

TEST(KovaHeldBlocks, OnlyTheSameFrameUnderItsKeyIsSearchedFromHeldBlocks) {
    KovaSetDefaultTables();
    enum Between { kNothing, kInit, kAnotherEncode, kAnotherTransform };
    struct Case {
        const char* what;
        std::uint64_t key; // of the second encode; the first is under 7
        bool otherBuffer;  // the second reads a copy of the buffer
        FrameLayout layout;
        Between between;
        bool held;
    } cases[] = {
        {"same key, pixels and layout", 7, false, FrameLayout::kRgb24, kNothing, true},
        {"another key", 8, false, FrameLayout::kRgb24, kNothing, false},
        {"no key", 0, false, FrameLayout::kRgb24, kNothing, false},
        {"another buffer", 7, true, FrameLayout::kRgb24, kNothing, false},
        {"another layout", 7, false, FrameLayout::kDib24, kNothing, false},
        {"set up again", 7, false, FrameLayout::kRgb24, kInit, false},
        {"another frame encoded between", 7, false, FrameLayout::kRgb24, kAnotherEncode, false},
        {"another transform", 7, false, FrameLayout::kRgb24, kAnotherTransform, false},
    };
    const auto first = kova_test::NaturalFrame(kWidth, kHeight, 3);
    const auto second = kova_test::NaturalFrame(kWidth, kHeight, 11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto held = kova_test::OneThreadEngine(kWidth, kHeight, 2);
        const auto other = kova_test::OneThreadEngine(kWidth, kHeight, 2);
        ASSERT_TRUE(held && other);
        CKovaEngine &engine = *held, &fresh = *other;
        std::vector<std::uint8_t> buffer = first;
        Encode(engine, {buffer.data()}, 1200, 20, 7);
        // The pixels change under the key: only held blocks still give the first frame.
        buffer = second;
        const std::vector<std::uint8_t> copy = buffer;
        if (c.between == kInit) {
            ASSERT_TRUE(engine.Init(kKovaInputRgb24, kWidth, kHeight, 2));
        }
        if (c.between == kAnotherEncode)
            Encode(engine, {first.data()}, 1200, 20, 0);
        KovaEncoderSettings settings = KovaDefaultEncoderSettings();
        if (c.between == kAnotherTransform) {
            settings.forwardDct = SameMathOtherTransform;
            KovaSetEncoderSettings(settings);
        }
        const FramePixels again{c.otherBuffer ? copy.data() : buffer.data(), c.layout};
        // Searched from another start and within another budget.
        const EncodedFrame got = Encode(engine, again, 900, 24, c.key);
        const EncodedFrame expected =
            Encode(fresh, c.held ? FramePixels{first.data()} : again, 900, 24, 0);
        KovaSetEncoderSettings(KovaDefaultEncoderSettings());
        EXPECT_FALSE(expected.words.empty());
        EXPECT_EQ(got, expected);
        // The two frames do encode apart, so the comparison tells held from transformed.
        EXPECT_NE(Encode(fresh, {first.data()}, 900, 24, 0),
                  Encode(fresh, {second.data()}, 900, 24, 0));
    }
}

// Held blocks serve any number of searches of their frame, on one thread or several,
// with or without a memo of its tries, each as a fresh encode from its start and budget.
TEST(KovaHeldBlocks, SearchesFromHeldBlocksMatchFreshEncodes) {
    KovaSetDefaultTables();
    const auto held = kova_test::OneThreadEngine(kWidth, kHeight, 3);
    const auto other = kova_test::OneThreadEngine(kWidth, kHeight, 3);
    ASSERT_TRUE(held && other);
    CKovaEngine &engine = *held, &fresh = *other;
    const auto frame = kova_test::NaturalFrame(kWidth, kHeight, 5);
    const FramePixels image{frame.data()};
    // A usual budget, one that moves the scale far, and one no scale fits.
    const struct {
        std::uint32_t budget;
        std::uint16_t start;
    } searches[] = {{1200, 20}, {1200, 12}, {400, 20}, {40, 30}, {3000, 1}, {1200, 0}};
    KovaTryMemo memo;
    unsigned answered = 0; // by the memo, over all its budgets
    memo.Reserve(engine.Macroblocks() * kKovaSlotBytesPerMacroblock / 4);
    for (unsigned threads : {1u, 3u})
        for (bool withMemo : {false, true}) {
            engine.SetThreads(threads);
            fresh.SetThreads(threads);
            engine.UseTryMemo(withMemo ? &memo : nullptr);
            std::uint32_t memoBudget = 0;
            for (const auto& s : searches) {
                SCOPED_TRACE("threads " + std::to_string(threads) + ", memo " +
                             std::to_string(withMemo) + ", budget " + std::to_string(s.budget) +
                             ", start " + std::to_string(s.start));
                if (s.budget != memoBudget) { // a memo holds for one budget
                    answered += memo.Answered();
                    memo.Clear();
                }
                memoBudget = s.budget;
                EXPECT_EQ(Encode(engine, image, s.budget, s.start, 42),
                          Encode(fresh, image, s.budget, s.start, 0));
            }
        }
    EXPECT_GT(answered + memo.Answered(), 0u);
}

} // namespace
