/*
 * Checks the decoder against bit streams built in place, at two depths: whole frames go through
 * CKovaCodec::DecodeFrame and are judged by RGB bytes, return value and warnings, while single
 * macroblocks go through CKovaEngine and are judged by their transformed values. The fixture
 * installs the default tables before each test, and the expected numbers depend on them. Warnings
 * collect in one shared list that tests compare as a whole, so it has to be empty when a test
 * starts. Streams are modified in place by decoding, so the helpers take them by value.
 */
#include "codec/kova_codec.h"
#include "codec/kova_engine.h"
#include "codec/kova_idct.h"
#include "codec/kova_tables.h"
#include "platform/warning.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "kova_test_support.h"

namespace {

using kova_test::Bits;
using kova_test::HeaderBits;
using kova_test::StreamFromBits;

std::vector<std::string>& g_warnings = kova_test::RecordedWarnings::List();

// Byte 6 of both streams is the version number, 2 here and 3 in the next one; a later test
// overwrites it to get an unknown version.
const std::vector<std::uint8_t> kGreyV2 = {0x20, 0x00, 0x00, 0x38, 0x20, 0x00, 0x02,
                                           0x00, 0x20, 0x00, 0x00, 0x02, 0x02, 0x20,
                                           0x20, 0x00, 0x7F, 0x02, 0x00, 0xC0};
const std::vector<std::uint8_t> kGreyV3 = {0x20, 0x00, 0x00, 0x38, 0x20, 0x00, 0x03, 0x00,
                                           0x94, 0x22, 0x2F, 0xA5, 0x00, 0xFC, 0x00, 0x00};

std::vector<std::uint32_t> Words(const std::vector<std::uint8_t>& bytes) {
    // Rounds up to whole words and zeroes them first, so a tail shorter than four bytes is padded
    // with zeros: 9 bytes would give 3 words.
    std::vector<std::uint32_t> w((bytes.size() + 3) / 4, 0);
    std::memcpy(w.data(), bytes.data(), bytes.size());
    return w;
}

// An empty block of version 2: a 10-bit DC and the end of block.
std::string DcOnly(int dc) {
    // The mask keeps the low ten bits of the two's complement value, so -1 is written as 0x3FF.
    // Each such block takes 12 bits.
    return Bits(static_cast<std::uint32_t>(dc) & 0x3FF, 10) + "10";
}

// Decodes the first macroblock of a stored frame through the engine's own steps.
std::vector<std::int32_t> FirstMacroblock(std::vector<std::uint32_t> words, KovaBlockState& state) {
    CKovaEngine engine;
    // The halfwords must be swapped before BeginRead, because the reader expects the swapped
    // order. The words parameter is a copy, so the caller's stream stays as stored.
    SwapHalfwords(words.data(), static_cast<std::uint32_t>(words.size()));
    engine.BeginRead(words.data(), static_cast<std::uint32_t>(words.size()));
    std::vector<std::int32_t> mb(kKovaMacroblockValues);
    engine.DecodeMacroblock(mb.data(), state);
    return mb;
}

class KovaDecoder : public ::testing::Test {
protected:
    void SetUp() override { KovaSetDefaultTables(); }
    // gtest builds a new fixture object for each test, so this recorder is constructed and
    // destroyed once per test.
    kova_test::RecordedWarnings recorded;

    // The byte count is passed apart from the words so that a test can give a size that is not a
    // multiple of 4. The 0xEE fill makes pixels the decoder never wrote stand out.
    std::vector<std::uint8_t> Decode(std::vector<std::uint32_t> words, std::uint32_t bytes, int w,
                                     int h, std::uint32_t expectedResult = 1) {
        CKovaCodec codec;
        codec.SetSize(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h));
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3, 0xEE);
        // A fatal ASSERT cannot be used in a function that returns a value, so a wrong result is
        // recorded and the pixels are still returned.
        EXPECT_EQ(codec.DecodeFrame(words.data(), bytes, rgb.data()), expectedResult);
        return rgb;
    }
};

TEST_F(KovaDecoder, GreyFramesOfBothVersions) {
    for (const auto* stream : {&kGreyV2, &kGreyV3}) {
        const auto rgb = Decode(Words(*stream), static_cast<std::uint32_t>(stream->size()), 16, 16);
        EXPECT_EQ(rgb, std::vector<std::uint8_t>(768, 128));
    }
    EXPECT_TRUE(g_warnings.empty());
}

TEST_F(KovaDecoder, SecondDecodeOfTheSameBufferIsRefused) {
    auto words = Words(kGreyV2);
    const auto stored = words;
    CKovaCodec codec;
    codec.SetSize(16, 16);
    std::vector<std::uint8_t> rgb(768, 0);
    ASSERT_EQ(codec.DecodeFrame(words.data(), 20, rgb.data()), 1u);
    EXPECT_NE(words, stored); // swapped in place
    std::vector<std::uint8_t> again(768, 0xEE);
    // Swapping halfwords twice restores the stored order, so this call sees a header it cannot
    // recognise. The swap happens even though the frame is refused, which the last check relies
    // on.
    EXPECT_EQ(codec.DecodeFrame(words.data(), 20, again.data()), 0u);
    EXPECT_EQ(g_warnings, std::vector<std::string>{"Invalid KOVA mode: 0x200000"});
    EXPECT_EQ(again, std::vector<std::uint8_t>(768, 0xEE)); // untouched
    EXPECT_EQ(words, stored);                               // as before the first call
}

TEST_F(KovaDecoder, UnknownVersionIsReportedAndReadLikeVersionTwo) {
    auto bytes = kGreyV2;
    bytes[6] = 5;
    const auto rgb = Decode(Words(bytes), 20, 16, 16);
    EXPECT_EQ(g_warnings, std::vector<std::string>{"Version ID(5) not supported\n"});
    EXPECT_EQ(rgb, std::vector<std::uint8_t>(768, 128));
}

TEST_F(KovaDecoder, InverseDct) {
    std::array<std::int32_t, 64> b{};
    b[0] = 800;
    KovaInverseDct(b.data());
    for (std::int32_t v : b)
        EXPECT_EQ(v, 100);
    b.fill(0);
    // The transform divides a lone DC by 8, so 800 gives 100; 4096 would give 512 and is clamped
    // to 255.
    b[0] = 4096;
    KovaInverseDct(b.data());
    for (std::int32_t v : b)
        EXPECT_EQ(v, 255);

    // Natural index 1 is the first horizontal frequency: it varies along x only.
    const std::int32_t alongX[8] = {17, 15, 10, 3, -3, -10, -15, -17};
    // The transform works in place, so the previous output has to be cleared before the next
    // coefficient is set.
    b.fill(0);
    b[1] = 100;
    KovaInverseDct(b.data());
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(b[i], alongX[i % 8]) << "entry " << i;
    b.fill(0);
    b[8] = 100;
    KovaInverseDct(b.data());
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(b[i], alongX[i / 8]) << "entry " << i;
}

// Dequantisation, read back through the engine: scale 0 keeps list order times 4,
// any other scale de-zig-zags and scales by Q and the scale.
TEST_F(KovaDecoder, DequantisationOfABlock) {
    struct Case {
        std::uint16_t scale;
        std::array<std::int32_t, 64> expected;
    };
    std::array<std::int32_t, 64> listOrder{}, zigzag{};
    listOrder[0] = 4 * 20;
    listOrder[1] = 4 * 3;
    listOrder[2] = 4 * -2;
    zigzag[0] = 20 * 2;                 // DC times Q[0], never scaled
    // 240 + 4 = 244, shifted right by 3, gives 30.
    zigzag[1] = (3 * 16 * 5 + 4) >> 3;  // zig-zag position 1 is natural 1
    // -160 + 4 = -156, and the shift rounds down, giving -20.
    zigzag[8] = (-2 * 16 * 5 + 4) >> 3; // position 2 is natural 8 (Q = 16)
    for (const Case& c : {Case{0, listOrder}, Case{5, zigzag}}) {
        // Cr block: DC 20, level 3 at position 1, level -2 at position 2.
        const std::string block = Bits(20, 10) + "001010" + "01001" + "10";
        // Only the Cr block is well formed. The zero bits after it contain no end of block, so the
        // other five blocks are not compared and the state is not checked.
        KovaBlockState state;
        const auto mb = FirstMacroblock(
            StreamFromBits(HeaderBits(c.scale, 2) + block + std::string(64, '0')), state);
        auto expected = c.expected;
        // The engine returns values after the transform, so the expected coefficients take the
        // same path; the transform itself has its own test.
        KovaInverseDct(expected.data());
        EXPECT_EQ(std::vector<std::int32_t>(mb.begin(), mb.begin() + 64),
                  std::vector<std::int32_t>(expected.begin(), expected.end()))
            << "scale " << c.scale;
    }
}

// Every macroblock flat at its own grey level: a Y DC of 4 m decodes to Y = m.
TEST_F(KovaDecoder, MacroblockPlacementOfA40By20Frame) {
    // The pairs are column and row: the stream runs down each column before moving right. A 40 by
    // 20 frame needs 3 columns and 2 rows.
    const int levels[6] = {10, 20, 30, 40, 50, 60}; // (0,0) (0,1) (1,0) (1,1) (2,0) (2,1)
    std::string bits = HeaderBits(1, 2);
    // The two chroma blocks come first and are zero, so the pixel is grey. A DC of 4 m times Q[0]
    // = 2 is 8 m, which the transform divides by 8; the largest here, 240, still fits a signed
    // 10-bit DC.
    for (int m : levels)
        bits +=
            DcOnly(0) + DcOnly(0) + DcOnly(4 * m) + DcOnly(4 * m) + DcOnly(4 * m) + DcOnly(4 * m);
    bits += Bits(kKovaEndCodeV2, 10);
    auto words = StreamFromBits(bits);
    const auto rgb = Decode(words, static_cast<std::uint32_t>(words.size() * 4), 40, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            // The last column ends at the right edge, so columns 1 and 2 cover x 8 to 23 and 24 to
            // 39, leaving 0 to 7 for column 0. At x = 8, y = 16 the index is 3, level 40, so the
            // pixel is 168.
            const int column = x < 8 ? 0 : x < 24 ? 1 : 2; // later columns overwrite
            const int expected = 128 + levels[2 * column + (y < 16 ? 0 : 1)];
            ASSERT_EQ(rgb[(y * 40 + x) * 3], expected) << x << "," << y;
        }
}

TEST_F(KovaDecoder, NarrowFramesAreClippedToTheFrame) {
    std::string bits = HeaderBits(1, 2);
    for (int b = 0; b < 6; ++b)
        bits += DcOnly(b < 2 ? 0 : 40);
    auto words = StreamFromBits(bits + Bits(kKovaEndCodeV2, 10));
    // Guard bytes around a 5 x 3 frame must survive.
    CKovaCodec codec;
    codec.SetSize(5, 3);
    // 45 bytes of frame with 32 guard bytes on either side; a 16 by 16 macroblock is far larger
    // than the frame, so most of it must be dropped.
    std::vector<std::uint8_t> buffer(5 * 3 * 3 + 64, 0xEE);
    ASSERT_EQ(codec.DecodeFrame(words.data(), static_cast<std::uint32_t>(words.size() * 4),
                                buffer.data() + 32),
              1u);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(buffer[i], 0xEE);
        EXPECT_EQ(buffer[buffer.size() - 1 - i], 0xEE);
    }
    EXPECT_EQ(buffer[32], 128 + 10);
}

TEST_F(KovaDecoder, ACodeMatchingNothingEndsTheFrameWithOneWarning) {
    // A 64 x 64 frame (16 macroblocks) whose first block has twelve zero bits after
    // its DC; the rest of the stream is valid-looking.
    std::string bits = HeaderBits(1, 2) + Bits(0, 10) + std::string(12, '0') + "1";
    // These blocks carry a DC of 40, which is Y = 10, so any pixel decoded from them would differ
    // from the expected 128.
    for (int i = 0; i < 200; ++i)
        bits += DcOnly(40);
    auto words = StreamFromBits(bits);
    const auto rgb = Decode(words, static_cast<std::uint32_t>(words.size() * 4), 64, 64, 0);
    EXPECT_EQ(g_warnings, std::vector<std::string>{"vld == 0"});
    EXPECT_EQ(rgb, std::vector<std::uint8_t>(rgb.size(), 128)); // the rest is empty
}

TEST_F(KovaDecoder, TruncatedAndEmptyStreamsEndWithoutHanging) {
    struct Case {
        const char* what;
        std::string bits;
        std::uint32_t bytes;
        std::vector<std::string> warnings;
    } cases[] = {
        {"header only", HeaderBits(1, 2), 8, {"vld == 0"}},
        {"version 3 header only", HeaderBits(1, 3), 8, {"vld == 0"}},
        {"a code cut by the end", HeaderBits(1, 2) + Bits(0, 10) + "0000000011", 10, {"vld == 0"}},
        {"nothing", "", 0, {"Invalid KOVA mode: 0x0"}},
        {"size not a multiple of 4", HeaderBits(1, 2) + Bits(0, 10) + "10", 9, {"vld == 0"}},
    };
    for (const auto& c : cases) {
        // The fixture starts a fresh recorder per test, not per case, so the list is emptied here.
        g_warnings.clear();
        auto words = StreamFromBits(c.bits);
        // Cuts or zero-extends the stream to just the words the byte count covers: 9 or 10 bytes
        // keep 3 words, and 0 bytes leave none.
        words.resize((c.bytes + 3) / 4);
        Decode(words, c.bytes, 48, 48, 0);
        EXPECT_EQ(g_warnings, c.warnings) << c.what;
    }
}

TEST_F(KovaDecoder, LongBlocksKeepOnlyWhatCanBePlaced) {
    // 300 codes of run 0 level 1 in one block: positions past 63 are read and ignored.
    std::string block = Bits(0, 10);
    // The first 63 codes fill positions 1 to 63; the other 237 must still be consumed, or the next
    // block would start in the wrong place.
    for (int i = 0; i < 300; ++i)
        block += "110";
    block += "10";
    std::string bits = HeaderBits(1, 2) + block;
    for (int b = 1; b < 6; ++b)
        bits += DcOnly(0);
    KovaBlockState state;
    const auto mb = FirstMacroblock(StreamFromBits(bits + Bits(kKovaEndCodeV2, 10)), state);
    std::array<std::int32_t, 64> expected{};
    // The first block is Cr, hence the chroma table. With level 1 and scale 1 a Q of 16 gives (16
    // + 4) >> 3 = 2, and since every position has the same level the zig-zag order does not
    // matter.
    const auto& q = KovaWorking().chromaQ;
    for (int n = 1; n < 64; ++n)
        expected[n] = (q[n] + 4) >> 3;
    KovaInverseDct(expected.data());
    EXPECT_EQ(std::vector<std::int32_t>(mb.begin(), mb.begin() + 64),
              std::vector<std::int32_t>(expected.begin(), expected.end()));
    EXPECT_FALSE(state.failed);
    EXPECT_EQ(state.blocksDecoded, 6u); // the reader stayed in step
}

TEST_F(KovaDecoder, ExtremeLevelsStayDefined) {
    // Escapes with level 511 everywhere at scale 63 push the transform far outside
    // anything an encoder writes; the sanitizers check that nothing overflows.
    std::string block = Bits(511, 10);
    for (int i = 0; i < 63; ++i)
        block += "000001" + Bits(511, 16);
    block += "10";
    std::string bits = HeaderBits(63, 2);
    for (int b = 0; b < 6; ++b)
        bits += block;
    auto words = StreamFromBits(bits + Bits(kKovaEndCodeV2, 10));
    const auto first = Decode(words, static_cast<std::uint32_t>(words.size() * 4), 16, 16);
    auto again = StreamFromBits(bits + Bits(kKovaEndCodeV2, 10));
    // No exact pixels are asserted; two decodes of equal streams must agree, which would expose
    // output that depends on leftover state.
    EXPECT_EQ(Decode(again, static_cast<std::uint32_t>(again.size() * 4), 16, 16), first);
    EXPECT_TRUE(g_warnings.empty());
}

} // namespace
