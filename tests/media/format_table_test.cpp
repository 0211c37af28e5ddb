/*
 * Checks the table of media formats and the lookups built on it: kind, possible conversion
 * targets, and the mapping between format names, extensions and file names. Format names are
 * matched exactly, extensions without regard to case. Both the table and the target lists end with
 * a null entry.
 */
#include "media/format_table.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(FormatTable, NineRowsInOrderWithKinds) {
    const char* names[] = {"str (KOVA)", "avi (Uncompressed)", "rgb", "yuv", "tim", "bs", "wav",
                           "xa",         "pcm (16bit)"};
    int i = 0;
    for (const FormatRow* row = FormatTable; row->name; ++row, ++i)
        EXPECT_STREQ(row->name, names[i]);
    EXPECT_EQ(i, 9);
    // 1 marks a video format and 2 a sound format; 0 means the name is not in the table.
    EXPECT_EQ(FormatKind("bs"), 1u);
    EXPECT_EQ(FormatKind("pcm (16bit)"), 2u);
    EXPECT_EQ(FormatKind("BS"), 0u);
    EXPECT_TRUE(FormatHasAttributes("str (KOVA)"));
    EXPECT_TRUE(FormatHasAttributes("xa"));
    EXPECT_FALSE(FormatHasAttributes("avi (Uncompressed)"));
}

TEST(FormatTable, TargetsCompareNamesExactly) {
    // Null is the answer both for a known format without targets and for an unknown name.
    EXPECT_EQ(TargetFormats("xa"), nullptr);
    EXPECT_EQ(TargetFormats("XA"), nullptr);
    const char* const* avi = TargetFormats("avi (Uncompressed)");
    ASSERT_NE(avi, nullptr);
    EXPECT_STREQ(avi[0], "str (KOVA)");
    EXPECT_STREQ(avi[1], "bs");
    EXPECT_STREQ(avi[2], "rgb");
    EXPECT_EQ(avi[3], nullptr);
    EXPECT_STREQ(TargetFormats("wav")[0], "xa");
}

TEST(FormatTable, ExtensionsIgnoreCaseFormatsDoNot) {
    EXPECT_STREQ(FormatOfExtension("XA"), "xa");
    EXPECT_STREQ(FormatOfExtension("Pcm"), "pcm (16bit)");
    // No match is reported as an empty string, not as null.
    EXPECT_STREQ(FormatOfExtension(""), "");
    EXPECT_STREQ(LookupFormatExtension("Str (KOVA)"), "");
    std::string ext;
    EXPECT_TRUE(ExtensionOfFormat("tim", ext));
    EXPECT_EQ(ext, "tim");
    EXPECT_FALSE(ExtensionOfFormat("mpg", ext));
}

TEST(FormatTable, FileNamesAndExtensionReplacement) {
    struct Case {
        const char* path;
        bool found;
        const char* format;
    } cases[] = {{"C:\\clip\\a.AVI", true, "avi (Uncompressed)"},
                 {"C:\\clip\\a.mpg", false, ""},
                 {"C:\\my.dir\\clip", false, ""},
                 {"/data/clip0001.rgb", true, "rgb"},
                 {"noext", false, ""}};
    for (const auto& c : cases) {
        // Starts out filled to show that a failed lookup clears the output. A dot in a directory
        // name must not count as the start of an extension.
        std::string f = "junk";
        EXPECT_EQ(FormatOfFileName(c.path, f), c.found) << c.path;
        EXPECT_EQ(f, c.format) << c.path;
    }
    struct Rep {
        const char *path, *ext, *result;
    } reps[] = {{"C:\\clip\\a.avi", "str", "C:\\clip\\a.str"},
                {"C:\\clip\\a.avi", "", "C:\\clip\\a"},
                {"C:\\clip\\a", "str", "C:\\clip\\a.str"}};
    // An empty extension removes the dot as well, and a path without one gets the dot added.
    for (const auto& r : reps) {
        std::string out;
        EXPECT_EQ(ReplaceExtension(r.path, r.ext, out), 1);
        EXPECT_EQ(out, r.result);
    }
}

} // namespace
