/*
 * Checks the number words of a script: a version digit, a size limit in bytes or sectors, a sound
 * frequency in Hz or kHz, and the digit reader on its own. The fixture is the error reporter, and
 * Check runs a table of words through one parser, expecting either a value and silence or one
 * report and an untouched result. The tables also fix which message a bad word gets, the one about
 * its number or the one about its unit.
 */
#include "words/script_numbers.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "word_test_support.h"
#include "words/script_keywords.h"

namespace {

struct Case {
    const char* word;
    std::uint32_t value; // when message is null
    const char* message;
};

class NumberWords : public WordMisses {
protected:
    // Taking the table by reference lets N be deduced, so a table cannot be passed with a wrong
    // length.
    template <std::size_t N>
    void Check(bool (*parse)(std::uint32_t*, const char*, ScriptWordErrorReporter&),
               const Case (&cases)[N]) {
        for (const auto& c : cases) {
            Misses().clear();
            // No row expects 12345, so an accepted word whose parser wrote nothing fails, and so
            // does a refused word whose parser wrote something.
            std::uint32_t v = 12345;
            const bool ok = parse(&v, c.word, Report());
            if (c.message) {
                EXPECT_FALSE(ok) << c.word;
                EXPECT_EQ(v, 12345u);
                EXPECT_EQ(Misses(), std::vector<std::string>{c.message});
            } else {
                EXPECT_TRUE(ok) << c.word;
                EXPECT_EQ(v, c.value) << c.word;
                EXPECT_TRUE(Misses().empty()) << c.word;
            }
        }
    }
};

TEST_F(NumberWords, KovaVersion) {
    for (const char* word : {"2", "3", "3x"}) {
        std::uint8_t v = 0;
        EXPECT_TRUE(ParseKovaVersion(&v, word, Report())) << word;
        EXPECT_EQ(v, word[0] - '0');
    }
    // 258 is 256 + 2 and 4294967298 is 2^32 + 2, so a parser that narrowed the number before
    // checking its range would take both for version 2.
    for (const char* word : {"1", "4", "258", "v2", "", "4294967298", "99999999999999999999"}) {
        Misses().clear();
        std::uint8_t v = 7;
        EXPECT_FALSE(ParseKovaVersion(&v, word, Report())) << word;
        EXPECT_EQ(v, 7);
        EXPECT_EQ(Misses(),
                  std::vector<std::string>{std::string("Undefined kova version: ") + word});
    }
}

// A sector counts as 2016 bytes, so 3sectors is 6048. 2130440 sectors are 4294967040 bytes, 255
// below the 32-bit maximum, so one sector more no longer fits.
TEST_F(NumberWords, LimitSize) {
    const Case cases[] = {
        {"3sectors", 6048, nullptr},
        {"1sector", 2016, nullptr},
        {"5000bytes", 5000, nullptr},
        {"5000byte", 5000, nullptr},
        {"4294967295bytes", 4294967295u, nullptr},
        {"2130440sectors", 2130440u * 2016u, nullptr},
        {"0sectors", 0, "Invalid limit size: 0sectors"},
        {"sectors", 0, "Invalid limit size: sectors"},
        {"4000", 0, "Invalid unit: 4000"},
        {"3Sectors", 0, "Invalid unit: 3Sectors"},
        {"3sectorsx", 0, "Invalid unit: 3sectorsx"},
        // Values that do not fit 32 bits are refused, not wrapped.
        {"2130441sectors", 0, "Invalid limit size: 2130441sectors"},
        {"4294967296bytes", 0, "Invalid limit size: 4294967296bytes"},
        {"0x10bytes", 0, "Invalid limit size: 0x10bytes"},
    };
    Check(ParseLimitSize, cases);
}

// A number without a unit is in kHz, so "32" gives 32000 and "4294967.296" means 4294967296 Hz,
// one more than 32 bits hold. 44.1 has no exact binary form, yet scaling and truncating it must
// give 44100 and not 44099. "1e" is refused for its unit, since an e without digits is no
// exponent.
TEST_F(NumberWords, PcmFrequency) {
    const Case cases[] = {
        {"44.1khz", 44100, nullptr},
        {"44.1", 44100, nullptr},
        {"22050hz", 22050, nullptr},
        {"37.8khz", 37800, nullptr},
        {"37.8", 37800, nullptr},
        {"18.9", 18900, nullptr},
        {"32", 32000, nullptr},
        {"11.025khz", 11025, nullptr},
        {"8000.9hz", 8000, nullptr}, // truncated toward zero
        {"4.41e1khz", 44100, nullptr},
        {".5khz", 500, nullptr},
        {"0khz", 0, "Invalid frequency: 0khz"},
        {"khz", 0, "Invalid frequency: khz"},
        {"44.1kHz", 0, "Invalid unit: 44.1kHz"},
        {"44.1KHz", 0, "Invalid unit: 44.1KHz"},
        {"22050Hz", 0, "Invalid unit: 22050Hz"},
        {"1e", 0, "Invalid unit: 1e"},
        // Words that a C library would read as numbers are not numbers here.
        {"inf", 0, "Invalid frequency: inf"},
        {"nan", 0, "Invalid frequency: nan"},
        {"infkhz", 0, "Invalid frequency: infkhz"},
        {"0x10khz", 0, "Invalid frequency: 0x10khz"},
        // Out of range: too large to be a number, too large for 32 bits of Hz,
        // or less than 1 Hz once truncated.
        {"1e999khz", 0, "Invalid frequency: 1e999khz"},
        {"4294967.296", 0, "Invalid frequency: 4294967.296"},
        {"4294967295hz", 4294967295u, nullptr},
        {"0.5hz", 0, "Invalid frequency: 0.5hz"},
        {"1e-400", 0, "Invalid frequency: 1e-400"},
    };
    Check(ParsePcmFrequency, cases);
}

// No digits and too many are told apart: "abc" gives a result of length 0, while 4294967296 gives
// no result, so a caller has to look at both. Leading zeros do not count against the range.
TEST(LeadingNumber, DigitsOnlyAndRangeChecked) {
    auto n = ReadLeadingNumber("320x");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->value, 320u);
    EXPECT_EQ(n->length, 3u);
    n = ReadLeadingNumber("abc");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->value, 0u);
    EXPECT_EQ(n->length, 0u);
    n = ReadLeadingNumber("0004294967295");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->value, 4294967295u);
    EXPECT_FALSE(ReadLeadingNumber("4294967296"));
}

} // namespace
