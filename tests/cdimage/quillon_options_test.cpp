/*
 * Checks how an argument list becomes options, how a number word is read, and how the usage text
 * is built around a base name. A table of argument lists goes through ParseQuillonArguments, where
 * an empty optional means refusal; the other tests call ParseCNumber, BaseName and UsageText
 * directly. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cdimage/quillon_options.h"

using quillon::BaseName;
using quillon::ParseCNumber;
using quillon::ParseQuillonArguments;

namespace {

// The words in args leave out the program name. sectorSize and keepSystemArea are compared just
// for valid rows, so refused rows fill them with 0 and false.
struct ArgumentCase {
    std::vector<std::string> args;
    bool valid;
    int sectorSize;
    bool keepSystemArea;
};

} // namespace

TEST(QuillonArguments, OptionWordsSizesAndErrors) {
    // Up to two option words may precede the two names, and each of them must be acceptable: 2048
    // followed by 1234 is refused although the leftmost size would win. Without a size the result
    // is 2336. 0X930 is 9 * 256 + 3 * 16 = 2352.
    const ArgumentCase cases[] = {
        {{"image.bin", "out.iso"}, true, 2336, false},
        {{"s", "2048", "image.bin", "out.iso"}, true, 2048, true},
        {{"2048", "s", "image.bin", "out.iso"}, true, 2048, true},
        {{"2048", "2352", "a", "b"}, true, 2048, false}, // the leftmost size wins
        {{"0x800", "a", "b"}, true, 2048, false},
        {{"0X930", "a", "b"}, true, 2352, false},
        {{"04000", "a", "b"}, true, 2048, false}, // octal
        {{"2352xyz", "a", "b"}, true, 2352, false},
        {{" +2336", "a", "b"}, true, 2336, false},
        {{"S", "a", "b"}, true, 2336, true},
        {{"s", "s", "a", "b"}, true, 2336, true},
        {{"1234", "a", "b"}, false, 0, false},
        {{"2048", "1234", "a", "b"}, false, 0, false},
        {{"ss", "a", "b"}, false, 0, false},
        {{"x2048", "a", "b"}, false, 0, false},
        {{"", "a", "b"}, false, 0, false},
        {{"-2048", "a", "b"}, false, 0, false},
        {{"4294969344", "a", "b"}, false, 0, false},              // 2048 + 2^32
        {{"0b100000000000", "a", "b"}, false, 0, false},          // 2048 in binary
        {{"99999999999999999999999", "a", "b"}, false, 0, false}, // out of range
        {{}, false, 0, false},
        {{"a"}, false, 0, false},
        {{"s", "2048", "s", "a", "b"}, false, 0, false},
    };
    for (const ArgumentCase& c : cases) {
        std::string line;
        for (const std::string& word : c.args) {
            // Brackets keep an empty word or a leading space visible in the failure message.
            line += "[" + word + "] ";
        }
        const auto options = ParseQuillonArguments(c.args);
        ASSERT_EQ(options.has_value(), c.valid) << line;
        if (options) {
            EXPECT_EQ(options->sectorSize, c.sectorSize) << line;
            EXPECT_EQ(options->keepSystemArea, c.keepSystemArea) << line;
            // Valid rows hold at least two words, so size() - 2 cannot wrap below zero.
            EXPECT_EQ(options->input, c.args[c.args.size() - 2]) << line;
            EXPECT_EQ(options->output, c.args.back()) << line;
        }
    }
}

TEST(QuillonArguments, NumbersReadLikeCIntegerConversion) {
    EXPECT_EQ(ParseCNumber("2048"), 2048);
    EXPECT_EQ(ParseCNumber("0x800"), 2048);
    EXPECT_EQ(ParseCNumber("010"), 8);
    EXPECT_EQ(ParseCNumber("0"), 0);
    EXPECT_EQ(ParseCNumber("  -12abc"), -12);
    // Text without digits gives an empty optional, which keeps it apart from a real 0.
    EXPECT_EQ(ParseCNumber("abc"), std::nullopt);
    EXPECT_EQ(ParseCNumber(""), std::nullopt);
    EXPECT_EQ(ParseCNumber("-"), std::nullopt);
    // The value needs 65 bits; it is refused, not clamped to the largest number.
    EXPECT_EQ(ParseCNumber("0x1ffffffffffffffff"), std::nullopt);
    // No binary form: only the "0" is read.
    EXPECT_EQ(ParseCNumber("0b100000000000"), 0);
    EXPECT_EQ(ParseCNumber(" -0B1"), 0);
}

TEST(QuillonBaseName, SeparatorsAndTheFirstCharacter) {
    EXPECT_EQ(BaseName("C:\\dir\\out.iso"), "out.iso");
    // A separator in the first position does not count, so the whole text stays.
    EXPECT_EQ(BaseName("/x"), "/x");
    EXPECT_EQ(BaseName("/usr/bin/quillon"), "quillon");
    EXPECT_EQ(BaseName("d:out.iso"), "out.iso");
    EXPECT_EQ(BaseName("out.iso"), "out.iso");
    EXPECT_EQ(BaseName("dir/"), "");
    EXPECT_EQ(BaseName("/"), "/");
    EXPECT_EQ(BaseName(""), "");
}

TEST(QuillonUsage, ShowsTheBaseNameOrTheProgramsOwnName) {
    const std::string usage = quillon::UsageText("/opt/tools/quillon-x");
    // Searching back from position 0 can match just at the start, so this pins the opening lines.
    EXPECT_EQ(
        usage.rfind(" This program converts 'ready to burn' CD images (like those produced by\n"
                    " TORQUIN) to plain CD images.\n",
                    0),
        0u);
    EXPECT_NE(usage.find("\n Usage: quillon-x [s] [SectorSize] <input filename> <output "
                         "filename>\n  The 's' flag"),
              std::string::npos);
}

// The whole text, byte for byte; a program name whose base name is empty is shown
// as that, not replaced.
TEST(QuillonUsage, WholeTextWithTheBaseName) {
    const auto expected = [](const std::string& name) {
        return " This program converts 'ready to burn' CD images (like those produced by\n"
               " TORQUIN) to plain CD images.\n"
               " Usage: " +
               name +
               " [s] [SectorSize] <input filename> <output filename>\n"
               "  The 's' flag causes the system area (sectors 0 - 15) to be kept.\n"
               "  SectorSize should be 2352, 2336 (the default), or 2048.\n"
               "  The input file is a 'ready to burn' CD image.\n"
               "  The output file is a normal CD image which will be created.\n";
    };
    EXPECT_EQ(quillon::UsageText("C:\\tools\\quillon.exe"), expected("quillon.exe"));
    EXPECT_EQ(quillon::UsageText("quillon"), expected("quillon"));
    EXPECT_EQ(quillon::UsageText("bin/"), expected(""));
    EXPECT_EQ(quillon::UsageText(""), expected(""));
}
