#include "codec/kova_codec.h"
#include "codec/kova_engine.h"
#include "codec/kova_tables.h"
#include "codec/warning.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "kova_test_support.h"

namespace {

std::vector<std::string> g_warnings;
int Record(const char* text) {
    g_warnings.emplace_back(text);
    return 1;
}

class KovaEncoder : public ::testing::Test {
protected:
    void SetUp() override {
        g_warnings.clear();
        SetWarningHandler(Record);
        KovaSetDefaultTables();
    }
    void TearDown() override { ResetWarningHandler(); }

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
        {3, {0x20, 0x00, 0x00, 0x38, 0x20, 0x00, 0x03, 0x00, 0x94, 0x22, 0x2F, 0xA5, 0x00, 0xFC,
             0x00, 0x00}},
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

} // namespace
