/*
 * Checks the parsers that turn one script word into a value through fixed keyword tables, and the
 * text that a refusal reports. The fixture is itself the reporter, so a parser given Report()
 * leaves its refusal in Misses(), where the test compares it. Parsers with different result types
 * are wrapped into one signature, so that accepted and refused words can sit in plain tables. The
 * last test takes the other path, from the default reporter through the warning handler to a
 * recorded message box.
 */
#include "words/script_keywords.h"

#include <cctype>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/ui_services.h"
#include "platform/warning.h"
#include "word_test_support.h"

namespace {

class ScriptWords : public WordMisses {};

// Every parser as one shape: accept a word, give its value as a double.
using AnyParser = std::function<bool(double*, const char*, ScriptWordErrorReporter&)>;
// Parses into a T of the parser's own width and converts to double on success alone, so a refusal
// leaves *out as the caller set it. Integers of up to 32 bits are exact in a double, so the tests
// can compare with ==.
template <class T> AnyParser As(bool (*parse)(T*, const char*, ScriptWordErrorReporter&)) {
    return [parse](double* out, const char* word, ScriptWordErrorReporter& report) {
        T v{};
        const bool ok = parse(&v, word, report);
        if (ok)
            *out = static_cast<double>(v);
        return ok;
    };
}

struct Accepted {
    const char* parser;
    AnyParser parse;
    const char* word;
    double value;
};

TEST_F(ScriptWords, AcceptedWordsGiveTheirValues) {
    const Accepted cases[] = {
        {"speed", As(ParseCdromSpeed), "x2", 1},
        {"speed", As(ParseCdromSpeed), "x1", 0},
        {"rate", As(ParseFrameRate), "15fps", 15.0},
        {"rate", As(ParseFrameRate), "16.7fps", 16.7},
        {"rate", As(ParseFrameRate), "30.0fps", 30.0},
        {"channels", As(ParseChannelCount), "1", 1},
        {"channels", As(ParseChannelCount), "2", 2},
        {"channels", As(ParseChannelCount), "4", 4},
        {"leap", As(ParseLeapSector), "FALSE", 0},
        {"leap", As(ParseLeapSector), "TRUE", 1},
        {"xa", As(ParseXaFrequency), "37.8KHz", 1},
        {"xa", As(ParseXaFrequency), "18.9KHz", 0},
        {"audio", As(ParseAudioMode), "Stereo", 1},
        {"audio", As(ParseAudioMode), "Mono", 0},
        {"frame mode", As(ParseFrameMode), "FixedFrameSize", 1},
        {"frame mode", As(ParseFrameMode), "VariableFrameSize", 0},
        {"ver1", As(ParseVer1Compatible), "FALSE", 0},
        {"bits", As(ParseBitsPerSample), "16bit", 16},
        {"subheader", As(ParseSubHeaderFlag), "TRUE", 1},
        {"file type", As(ParseFileType), "2", 2},
        {"termination", As(ParseTermination), "1", 1},
        {"block", As(ParseQBlock), "Y", 1},
        {"block", As(ParseQBlock), "C", 0},
    };
    for (const auto& c : cases) {
        double v = -1;
        EXPECT_TRUE(c.parse(&v, c.word, Report())) << c.parser << " " << c.word;
        EXPECT_EQ(v, c.value) << c.parser << " " << c.word;
    }
    // One check after the loop is enough: the list only grows while the words are parsed, so a
    // report from any of them would still be here.
    EXPECT_TRUE(Misses().empty());
}

// 167.0 / 10.0 has exact operands and is rounded once, so it is the double nearest to 16.7; a
// value that had passed through float would fail the ==. The row count is fixed too, so adding or
// removing a rate means changing the 12.
TEST_F(ScriptWords, FrameRateValuesAreTheNearestDoubles) {
    double v = 0;
    ASSERT_TRUE(ParseFrameRate(&v, "12.5fps", Report()));
    EXPECT_EQ(v, 12.5);
    ASSERT_TRUE(ParseFrameRate(&v, "16.7fps", Report()));
    EXPECT_EQ(v, 167.0 / 10.0);
    EXPECT_EQ(std::size(FrameRateKeywords), 12u);
}

// The script spelling and the name it yields may differ: strKOVA gives "str (KOVA)", while bs
// gives itself. "str" is refused although strKOVA begins with it, because the whole word has to
// match.
TEST_F(ScriptWords, FormatNamesAreTheFormatTableNames) {
    const char* name = nullptr;
    ASSERT_TRUE(ParseFormatName(&name, "strKOVA", Report()));
    EXPECT_STREQ(name, "str (KOVA)");
    ASSERT_TRUE(ParseFormatName(&name, "bs", Report()));
    EXPECT_STREQ(name, "bs");
    EXPECT_FALSE(ParseFormatName(&name, "str", Report()));
    EXPECT_STREQ(name, "bs"); // a miss leaves the result alone
    EXPECT_EQ(Misses(), std::vector<std::string>{"Unknown format name: str"});
}

struct Refused {
    AnyParser parse;
    const char* word;
    const char* message;
};

// The words are near misses: another case, another spelling of the same number as in 15.00fps, or
// a trailing space. None of them may be trimmed or folded into a match.
TEST_F(ScriptWords, RefusedWordsAreReportedWhole) {
    const Refused cases[] = {
        {As(ParseCdromSpeed), "X2", "Undefined CD-ROM speed: X2"},
        {As(ParseFrameRate), "15.00fps", "Undefined frame rate: 15.00fps"},
        {As(ParseFrameRate), "12fps", "Undefined frame rate: 12fps"},
        {As(ParseChannelCount), "3", "Bad number of channels: 3"},
        {As(ParseLeapSector), "true", "Invalid value for leap sector: true"},
        {As(ParseXaFrequency), "37.8kHz", "Undefined frequency: 37.8kHz"},
        {As(ParseAudioMode), "stereo", "Undefined audio mode: stereo"},
        {As(ParseFrameMode), "Fixed", "Unknown frame mode: Fixed"},
        {As(ParseVer1Compatible), "TRUE", "Invalid value for ver1 compatible: TRUE"},
        {As(ParseBitsPerSample), "8bit", "Invalid bits per sample: 8bit"},
        {As(ParseSubHeaderFlag), "1", "Invalid value for subheader flag: 1"},
        {As(ParseFileType), "3", "Invalid value for file type: 3"},
        {As(ParseTermination), "00", "Invalid value for termination type: 00"},
        {As(ParseQBlock), "y", "Invalid block name(Y/C): y"},
        {As(ParseCdromSpeed), "", "Undefined CD-ROM speed: "},
        {As(ParseCdromSpeed), "x2 ", "Undefined CD-ROM speed: x2 "},
    };
    for (const auto& c : cases) {
        // The list outlives a pass of the loop; without this the second row would compare two
        // reports with its one message.
        Misses().clear();
        double v = -1;
        EXPECT_FALSE(c.parse(&v, c.word, Report())) << c.word;
        EXPECT_EQ(v, -1) << c.word;
        EXPECT_EQ(Misses(), std::vector<std::string>{c.message});
    }
}

// Takes the words from the tables themselves, so a new row is covered without an edit here. The
// frame rates and format names have rows of another type and cannot join this list.
TEST_F(ScriptWords, EveryRowOfEveryIntTableIsFoundAndNoCaseVariant) {
    const std::vector<std::span<const ScriptKeyword>> tables = {
        CdromSpeedKeywords, XaFrequencyKeywords, AudioModeKeywords,      ChannelCountKeywords,
        FrameModeKeywords,  BooleanKeywords,     Ver1CompatibleKeywords, BitsPerSampleKeywords,
        FileTypeKeywords,   TerminationKeywords, QBlockKeywords};
    for (auto table : tables) {
        for (const auto& row : table) {
            int v = -1;
            EXPECT_TRUE(LookupScriptKeyword<int>(table, row.word, &v, "miss: ", Report()))
                << row.word;
            // The search stops at the first match, so this also fails if an earlier row has the
            // same word with a different value.
            EXPECT_EQ(v, row.value);
            std::string upper = row.word, lower = row.word;
            // toupper and tolower are defined for unsigned char values and EOF, hence the inner
            // cast before a possibly negative char is passed.
            for (auto& ch : upper)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            for (auto& ch : lower)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            for (const std::string& variant : {upper, lower}) {
                // A word that is its own upper or lower case, such as TRUE or 2, must be found and
                // is skipped here. The check relies on no table holding two words that differ in
                // case alone.
                if (variant != row.word) {
                    EXPECT_FALSE(
                        LookupScriptKeyword<int>(table, variant.c_str(), &v, "miss: ", Report()));
                }
            }
        }
    }
}

TEST(CompareKeyword, ExactByteComparison) {
    EXPECT_EQ(CompareKeyword("x2", "x2"), 0);
    EXPECT_NE(CompareKeyword("x2", "X2"), 0);
    EXPECT_NE(CompareKeyword("x2", "x2\x80"), 0);
    EXPECT_NE(CompareKeyword("", "x"), 0);
}

// Answers IDOK at once, so a warning does not wait for a button, and keeps the caption in front of
// the text.
struct BoxRecorder : UiServices {
    std::vector<std::string> boxes;
    int MessageBox(WindowHandle, std::string_view text, std::string_view caption,
                   unsigned) override {
        boxes.push_back(std::string(caption) + ": " + std::string(text));
        return IDOK;
    }
};

TEST(ScriptWordReporter, DefaultGoesToTheDefaultWarningHandler) {
    BoxRecorder ui;
    SetUiServices(&ui);
    std::uint32_t v = 0;
    EXPECT_FALSE(ParseCdromSpeed(&v, "x4", DefaultScriptWordErrorReporter()));
    // ui lives in this test's stack frame, so the pointer is withdrawn before it dies. The check
    // above is an EXPECT and not an ASSERT, which would return before reaching this line.
    SetUiServices(nullptr);
    EXPECT_EQ(ui.boxes, std::vector<std::string>{"Warning: Undefined CD-ROM speed: x4"});
}

} // namespace
