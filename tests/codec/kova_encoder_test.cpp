#include "codec/kova_codec.h"
#include "codec/kova_encoder_settings.h"
#include "codec/kova_engine.h"
#include "codec/kova_entropy_coder.h"
#include "codec/kova_fdct.h"
#include "codec/kova_quantiser.h"
#include "codec/kova_tables.h"
#include "platform/warning.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "kova_test_support.h"

namespace {

std::vector<std::string>& g_warnings = kova_test::RecordedWarnings::List();

class KovaEncoder : public ::testing::Test {
protected:
    void SetUp() override { KovaSetDefaultTables(); }
    kova_test::RecordedWarnings recorded;

    static std::vector<std::uint8_t> Bytes(const std::uint32_t* words, std::uint32_t bytes) {
        std::vector<std::uint8_t> out(bytes);
        std::memcpy(out.data(), words, bytes);
        return out;
    }
};

TEST_F(KovaEncoder, GreyFrameBitstreamsByteForByte) {
    const auto grey = kova_test::FlatFrame(16, 16, 128, 128, 128);
    struct Case {
        std::uint8_t version;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {2, {0x20, 0x00, 0x00, 0x38, 0x20, 0x00, 0x02, 0x00, 0x20, 0x00,
             0x00, 0x02, 0x02, 0x20, 0x20, 0x00, 0x7F, 0x02, 0x00, 0xC0}},
        {3,
         {0x20, 0x00, 0x00, 0x38, 0x20, 0x00, 0x03, 0x00, 0x94, 0x22, 0x2F, 0xA5, 0x00, 0xFC, 0x00,
          0x00}},
    };
    for (const auto& c : cases) {
        CKovaCodec codec;
        ASSERT_TRUE(codec.Init(kKovaInputRgb24, 16, 16, c.version));
        std::uint32_t* out = nullptr;
        std::uint16_t used = 99;
        const std::uint32_t bytes = codec.EncodeFrame(grey.data(), &out, 0, 0.9, 0, &used);
        EXPECT_EQ(Bytes(out, bytes), c.expected) << "version " << int(c.version);
        EXPECT_EQ(used, 32);
    }
    EXPECT_TRUE(g_warnings.empty());
}

TEST_F(KovaEncoder, BufferSizesFollowTheMacroblockCount) {
    struct Case {
        std::uint16_t w, h;
        std::uint32_t macroblocks, bytes;
    } cases[] = {{1, 1, 1, 1536}, {320, 240, 300, 460800}, {40, 20, 6, 9216}};
    for (const auto& c : cases) {
        CKovaCodec codec(kKovaInputRgb24, c.w, c.h, 2);
        EXPECT_FALSE(codec.NeedsSetup());
        EXPECT_EQ(codec.Engine()->Macroblocks(), c.macroblocks);
        EXPECT_EQ(codec.Engine()->BufferSize(), c.bytes);
    }
}

TEST_F(KovaEncoder, EmptyOrWrappingSizesAreRefusedAtInit) {
    const auto pixel = kova_test::FlatFrame(1, 1, 1, 2, 3);
    for (auto [w, h] : {std::pair<std::uint16_t, std::uint16_t>{0, 16},
                        {16, 0},
                        {0, 0},
                        {65535, 16},
                        {16, 65521}}) {
        g_warnings.clear();
        CKovaCodec codec;
        EXPECT_FALSE(codec.Init(kKovaInputRgb24, w, h, 2)) << w << "x" << h;
        EXPECT_TRUE(codec.NeedsSetup()); // a writer tries again before its next frame
        ASSERT_EQ(g_warnings.size(), 1u);
        // Nothing is coded into missing buffers either.
        std::uint32_t* out = nullptr;
        std::uint16_t used = 7;
        EXPECT_EQ(codec.EncodeFrame(pixel.data(), &out, 2016, 0.9, 1, &used), 0u);
        EXPECT_EQ(used, 7);
    }
    CKovaCodec largest;
    EXPECT_TRUE(largest.Init(kKovaInputRgb24, 65520, 16, 2)); // 4095 columns still fit
}

TEST_F(KovaEncoder, RefusesToEncodeWithoutBuffers) {
    const auto grey = kova_test::FlatFrame(16, 16, 128, 128, 128);
    CKovaCodec reader; // set up for decoding only
    reader.SetSize(16, 16);
    EXPECT_FALSE(reader.NeedsSetup());
    std::uint32_t* out = nullptr;
    std::uint16_t used = 0;
    EXPECT_EQ(reader.EncodeFrame(grey.data(), &out, 0, 0.9, 1, &used), 0u);
    EXPECT_EQ(g_warnings.size(), 1u);

    // A size set larger after Init does not let the encoder run past its buffers.
    CKovaCodec writer(kKovaInputRgb24, 16, 16, 2);
    writer.SetSize(64, 64);
    const auto big = kova_test::FlatFrame(64, 64, 1, 2, 3);
    EXPECT_EQ(writer.EncodeFrame(big.data(), &out, 0, 0.9, 1, &used), 0u);
    EXPECT_EQ(g_warnings.size(), 2u);
}

TEST_F(KovaEncoder, UnknownVersionAndInputKind) {
    const auto grey = kova_test::FlatFrame(16, 16, 128, 128, 128);
    std::uint32_t* out = nullptr;
    std::uint16_t used = 0;
    CKovaCodec v4(kKovaInputRgb24, 16, 16, 4);
    EXPECT_EQ(v4.EncodeFrame(grey.data(), &out, 0, 0.9, 17, &used), 0u);
    EXPECT_EQ(used, 17); // the start scale
    CKovaCodec uyvy(5, 16, 16, 2);
    used = 3;
    EXPECT_EQ(uyvy.EncodeFrame(grey.data(), &out, 0, 0.9, 17, &used), 0u);
    EXPECT_EQ(used, 3); // untouched
    EXPECT_EQ(g_warnings, (std::vector<std::string>{"Unknown version 4", "unknown Format\n"}));
}

TEST_F(KovaEncoder, VersionThreeCodesDcDifferences) {
    // White: Y DC 508, so 127 against a predictor of 0 (size 7), then 0 for Y1 to Y3.
    // Black: -512, so -128 (size 8, written as 255 - 128).
    struct Case {
        std::uint8_t grey;
        std::string y0;
    } cases[] = {{255, "111110"
                       "1111111"},
                 {0, "1111110"
                     "01111111"}};
    for (const auto& c : cases) {
        const auto frame = kova_test::FlatFrame(16, 16, c.grey, c.grey, c.grey);
        CKovaCodec codec(kKovaInputRgb24, 16, 16, 3);
        std::uint32_t* out = nullptr;
        std::uint16_t used = 0;
        const std::uint32_t bytes = codec.EncodeFrame(frame.data(), &out, 0, 0.9, 1, &used);
        const std::string expected = kova_test::HeaderBits(1, 3, 32) +
                                     "00"
                                     "10"
                                     "00"
                                     "10" +
                                     c.y0 + "10" +
                                     "100"
                                     "10"
                                     "100"
                                     "10"
                                     "100"
                                     "10" +
                                     "1111111111";
        EXPECT_EQ(kova_test::BitsOfStream(out, bytes).substr(0, expected.size()), expected);
    }
}

// A transform that puts prescribed coefficients into the first block of the frame
// (its Cr block) and zeros elsewhere, so the coder sees exactly chosen levels.
std::array<std::int32_t, 64> g_firstBlock;
int g_blocksSeen = 0;
void PrescribedDct(std::int32_t* out, const std::int32_t*) {
    for (int i = 0; i < 64; ++i)
        out[i] = g_blocksSeen == 0 ? g_firstBlock[i] : 0;
    ++g_blocksSeen;
}

struct Coefficient {
    int natural;
    std::int32_t value;
};

// The bits after the header's first word of a 16 x 16 frame coded at scale 1 with the
// settings in force, whose first block transforms to the coefficients given: as many
// as expected has, which is compared with them.
void ExpectFirstBlockBits(const std::vector<Coefficient>& coefficients, const std::string& expected,
                          const std::string& what) {
    g_firstBlock.fill(0);
    for (const auto& co : coefficients)
        g_firstBlock[co.natural] = co.value;
    g_blocksSeen = 0;
    CKovaCodec codec(kKovaInputRgb24, 16, 16, 2);
    const auto frame = kova_test::FlatFrame(16, 16, 0, 0, 0);
    std::uint32_t* out = nullptr;
    std::uint16_t used = 0;
    const std::uint32_t bytes = codec.EncodeFrame(frame.data(), &out, 0, 0.9, 1, &used);
    EXPECT_EQ(kova_test::BitsOfStream(out, bytes).substr(32, expected.size() - 32),
              expected.substr(32))
        << what;
}

TEST_F(KovaEncoder, RunLevelCodesAndEscapes) {
    KovaEncoderSettings settings = KovaDefaultEncoderSettings();
    EXPECT_EQ(settings.forwardDct, &KovaForwardDct);
    EXPECT_EQ(settings.quantShift, 11u);
    EXPECT_EQ(settings.quantRound, 1 << 10);
    settings.forwardDct = PrescribedDct;
    KovaSetEncoderSettings(settings);

    // At scale 1 a level L at natural index n needs F = L x 128 x Q[n]; Q[1] = 16 and
    // Q[35] (zig-zag position 32) = 29.
    struct Case {
        const char* what;
        std::vector<Coefficient> coefficients;
        std::string bits; // after the 10-bit DC of the block
    } cases[] = {
        {"level 1",
         {{1, 128 * 16}},
         "11"
         "0"},
        {"level -1",
         {{1, -128 * 16}},
         "11"
         "1"},
        {"run 1 level 1",
         {{8, 128 * 16}},
         "011"
         "0"},
        {"600 is clamped to 511",
         {{1, 600 * 128 * 16}},
         "000001"
         "000000"
         "0111111111"},
        {"-700 is clamped to -512",
         {{1, -700 * 128 * 16}},
         "000001"
         "000000"
         "1000000000"},
        // The coder lists levels narrowed to a byte; these edges take their own values.
        {"127 past the table",
         {{1, 127 * 128 * 16}},
         "000001"
         "000000"
         "0001111111"},
        {"-128",
         {{1, -128 * 128 * 16}},
         "000001"
         "000000"
         "1110000000"},
        {"-129, then 128",
         {{1, -129 * 128 * 16}, {8, 128 * 128 * 16}},
         "000001"
         "000000"
         "1101111111"
         "000001"
         "000000"
         "0010000000"},
        {"run 31 level 31",
         {{35, 31 * 128 * 29}},
         "000001"
         "0111110000011111"},
        {"two codes of 16 bits",
         {{1, 40 * 128 * 16}, {8, -40 * 128 * 16}},
         "000000000010000"
         "0"
         "000000000010000"
         "1"},
        {"an escape and a code",
         {{1, 600 * 128 * 16}, {8, 128 * 16}},
         "000001"
         "000000"
         "0111111111"
         "11"
         "0"},
        {"a value past what the vector quantiser takes",
         {{1, 1 << 26}, {8, 128 * 16}},
         "000001"
         "000000"
         "0111111111"
         "11"
         "0"},
        {"positions 62 and 63 are never coded", {{62, 1 << 24}, {63, -(1 << 24)}}, ""},
        {"position 61 is",
         {{55, 128 * 69}},
         "000001"
         "1111000000000001"},
    };
    const auto expectEach = [](const auto& list) {
        for (const Case& c : list)
            ExpectFirstBlockBits(
                c.coefficients, kova_test::HeaderBits(1, 2) + "0000000000" + c.bits + "10", c.what);
    };
    expectEach(cases);

    // With a matrix entry of 1, levels past -512 to 511 come from coefficients small
    // enough for the vector quantiser's single precision; their escapes are clamped too.
    KovaTables fine = KovaDefaultTables();
    fine.chromaQ[1] = 1;
    KovaSetTables(&fine);
    const Case clamped[] = {
        {"600 is clamped to 511",
         {{1, 600 * 128}},
         "000001000000"
         "0111111111"},
        {"-700 is clamped to -512",
         {{1, -700 * 128}},
         "000001000000"
         "1000000000"},
        {"511 as it is",
         {{1, 511 * 128}},
         "000001000000"
         "0111111111"},
    };
    expectEach(clamped);
    KovaSetDefaultTables();
    KovaSetEncoderSettings(KovaDefaultEncoderSettings());
}

// An escape of another length than the standard one, with the code after it.
TEST_F(KovaEncoder, EscapesOfOtherLengths) {
    struct Case {
        std::uint32_t code;
        unsigned bits;
        std::string written;
    } cases[] = {{0b101, 3, "101"}, {1, 20, "00000000000000000001"}};
    for (const auto& c : cases) {
        KovaEncoderSettings settings = KovaDefaultEncoderSettings();
        settings.forwardDct = PrescribedDct;
        settings.escapeCode = c.code;
        settings.escapeBits = c.bits;
        KovaSetEncoderSettings(settings);
        ExpectFirstBlockBits({{1, 600 * 128 * 16}, {8, 128 * 16}},
                             kova_test::HeaderBits(1, 2) + "0000000000" + c.written +
                                 "000000"
                                 "0111111111"
                                 "110"
                                 "10",
                             c.written);
    }
    KovaSetEncoderSettings(KovaDefaultEncoderSettings());
}

TEST_F(KovaEncoder, CodeCountFieldCountsEveryCode) {
    // 6 DC codes, 6 ends of block and 60 levels in the first block: 72 codes, so two
    // units of 32.
    KovaEncoderSettings settings = KovaDefaultEncoderSettings();
    settings.forwardDct = PrescribedDct;
    KovaSetEncoderSettings(settings);
    g_firstBlock.fill(0);
    for (int k = 1; k <= 60; ++k)
        g_firstBlock[k] = 128 * 83; // level 1 or more everywhere it is coded
    g_blocksSeen = 0;
    CKovaCodec codec(kKovaInputRgb24, 16, 16, 2);
    const auto frame = kova_test::FlatFrame(16, 16, 0, 0, 0);
    std::uint32_t* out = nullptr;
    std::uint16_t used = 0;
    ASSERT_GT(codec.EncodeFrame(frame.data(), &out, 0, 0.9, 1, &used), 4u);
    EXPECT_EQ(out[0] & 0xFFFFu, 64u); // the low bytes of the file come first
    KovaSetEncoderSettings(KovaDefaultEncoderSettings());
}

// A counted macroblock takes the bits and codes that the written one does, with the
// standard escape and others, in both versions: from quiet blocks to escapes of levels
// past a byte, at coarse and fine scales, the DC predictors carried alike.
TEST_F(KovaEncoder, CountedMacroblocksTakeTheBitsOfWrittenOnes) {
    std::uint32_t seed = 0x9E3779B9u;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    constexpr int kMacroblocks = 40;
    std::vector<std::int32_t> blocks(kMacroblocks * kKovaMacroblockValues);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::uint32_t r = next();
        const std::int32_t range = r % 7 == 0 ? 1 << 20 : r % 3 == 0 ? 1 << 14 : 1 << 9;
        blocks[i] = r % 4 ? 0 : static_cast<std::int32_t>(next() % (2 * range)) - range;
    }
    std::vector<std::uint32_t> words(kMacroblocks * kKovaSlotBytesPerMacroblock / 4);
    const struct {
        std::uint32_t code;
        unsigned bits;
    } escapes[] = {{kKovaEscapeCode, kKovaEscapeBits}, {0b101, 3}, {1, 20}};
    for (const auto& escape : escapes)
        for (const std::uint8_t version : {2, 3})
            for (const unsigned scale : {1u, 4u, 20u, 63u}) {
                KovaEncoderSettings settings = KovaDefaultEncoderSettings();
                settings.escapeCode = escape.code;
                settings.escapeBits = escape.bits;
                KovaSetEncoderSettings(settings);
                KovaScaledQ luma, chroma;
                KovaScaleQ(KovaWorking().lumaQ, scale, settings, luma);
                KovaScaleQ(KovaWorking().chromaQ, scale, settings, chroma);
                const KovaCoderTables tables(settings);
                KovaBitWriter writer;
                writer.Begin(words.data(), words.data() + words.size());
                KovaBitCounter counter;
                KovaCoderState written, counted;
                written.version = counted.version = version;
                for (int mb = 0; mb < kMacroblocks; ++mb) {
                    const std::int32_t* b = blocks.data() + mb * kKovaMacroblockValues;
                    const auto s = static_cast<std::uint16_t>(scale);
                    KovaCodeMacroblock(writer, b, s, written, luma, chroma, settings, tables);
                    KovaCodeMacroblock(counter, b, s, counted, luma, chroma, settings, tables);
                    ASSERT_EQ(counter.BitsWritten(), writer.BitsWritten())
                        << escape.bits << " v" << int{version} << " scale " << scale << " " << mb;
                    ASSERT_EQ(counted.codes, written.codes) << mb;
                    ASSERT_EQ(counted.blocksCoded, written.blocksCoded) << mb;
                }
                EXPECT_FALSE(writer.Overflowed());
            }
    KovaSetEncoderSettings(KovaDefaultEncoderSettings());
}

} // namespace
