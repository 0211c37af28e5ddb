/*
 * Checks that text becomes a number only when the whole of it is one; blanks are cut off by a
 * separate step, so padded text has to be trimmed before it is parsed.
 */
#include "platform/number_text.h"

#include <gtest/gtest.h>
#include <limits>

TEST(NumberText, TrimBlanksTakesSpacesAndTabsOffBothEnds) {
    EXPECT_EQ(TrimBlanks(" \t12 5\t "), "12 5");
    EXPECT_EQ(TrimBlanks(" \t "), "");
    EXPECT_EQ(TrimBlanks("\n7"), "\n7"); // only spaces and tabs
}

TEST(NumberText, IntegersAreTheWholeText) {
    EXPECT_EQ(ParseWholeInteger("-42"), -42);
    EXPECT_EQ(ParseWholeInteger("0007"), 7);
    EXPECT_EQ(ParseWholeInteger("9223372036854775807"), std::numeric_limits<long long>::max());
    // The last entry is one above the largest long long: overflow gives no value, not a clamped
    // one.
    for (const char* bad : {"", "-", "+1", " 1", "1 ", "1.5", "12a", "9223372036854775808"})
        EXPECT_FALSE(ParseWholeInteger(bad)) << '"' << bad << '"';
}

TEST(NumberText, NumbersAreTheWholeTextAndFinite) {
    EXPECT_EQ(ParseWholeNumber("37.8"), 37.8);
    EXPECT_EQ(ParseWholeNumber("-1e3"), -1000.0);
    for (const char* bad : {"", "+1", " 1", "1 ", "1,5", "inf", "nan", "1e999"})
        EXPECT_FALSE(ParseWholeNumber(bad)) << '"' << bad << '"';
}
