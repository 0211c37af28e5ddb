/*
 * Checks how a numbered file name becomes a sequence. ResolveSequence splits one name into prefix,
 * number and extension, builds a printf-like pattern, and on request scans the directory for the
 * following numbers. SequenceName turns the pattern and a number back into a name, and CNumberSet
 * measures the unbroken run from an origin. The tests first take these apart without files, then
 * scan temporary directories and compare the counts and the captured warnings.
 */
#include "media/sequence_name.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include "media/number_set.h"
#include "temp_dir.h"
#include "warning_capture.h"

namespace {

// The starting values are ones that the tests do not expect back, so an output that
// ResolveSequence leaves unset shows up.
struct Resolved {
    std::string prefix, extension, pattern;
    std::int32_t first = -1;
    std::uint32_t count = 99;
    std::uint32_t throughLast = 99; // the count up to the highest number found
};

Resolved Resolve(const std::string& name, bool scan) {
    Resolved r;
    EXPECT_TRUE(ResolveSequence(name, r.prefix, r.extension, r.first, r.count, r.pattern, scan,
                                &r.throughLast));
    return r;
}

std::string Name(const std::string& pattern, long number) {
    // The old content must be replaced, not appended to.
    std::string name = "stale";
    EXPECT_TRUE(SequenceName(name, pattern, number));
    return name;
}

TEST(ResolveSequence, SplitsNamesWithoutTouchingTheDisk) {
    // A leading zero fixes the width: 0001 gives %04ld, while 10 and a lone 0 give %ld. Per cent
    // signs of the name are doubled in the pattern but stay single in prefix and extension. Nine
    // digits reach at most 999999999, which fits the 32-bit number; of the 14 digits in the IMG
    // name, 20240 therefore stays in the prefix and 101123456 is the number.
    struct Case {
        const char* name;
        const char* prefix;
        const char* extension;
        std::int32_t first;
        const char* pattern;
    } cases[] = {
        {R"(C:\clip\frame0001.rgb)", R"(C:\clip\frame)", "rgb", 1, R"(C:\clip\frame%04ld.rgb)"},
        {R"(C:\clip\a10.rgb)", R"(C:\clip\a)", "rgb", 10, R"(C:\clip\a%ld.rgb)"},
        {R"(C:\clip\0.rgb)", R"(C:\clip\)", "rgb", 0, R"(C:\clip\%ld.rgb)"},
        {R"(C:\clip\00.rgb)", R"(C:\clip\)", "rgb", 0, R"(C:\clip\%02ld.rgb)"},
        {R"(C:\clip\still.rgb)", R"(C:\clip\still)", "rgb", 0, R"(C:\clip\still.rgb)"},
        {"clip/frame0001.rgb", "clip/frame", "rgb", 1, "clip/frame%04ld.rgb"},
        {"out/f10.tim", "out/f", "tim", 10, "out/f%ld.tim"},
        // A name without a dot names a file without one: nothing follows the number.
        {R"(C:\clip\frame0001)", R"(C:\clip\frame)", "", 1, R"(C:\clip\frame%04ld)"},
        {"frame0001.", "frame", "", 1, "frame%04ld."},
        // The last dot may lie in the directory: the name is then a single file.
        {R"(C:\my.dir\frame0001)", R"(C:\my)", R"(dir\frame0001)", 0, R"(C:\my.dir\frame0001)"},
        {R"(C:\50%\f01.rgb)", R"(C:\50%\f)", "rgb", 1, R"(C:\50%%\f%02ld.rgb)"},
        {"%d%s.rgb", "%d%s", "rgb", 0, "%%d%%s.rgb"},
        {"a.b%.c%", "a.b%", "c%", 0, "a.b%%.c%%"},
        // Only nine digits make the number; the others stay in the prefix.
        {"IMG_20240101123456.jpg", "IMG_20240", "jpg", 101123456, "IMG_20240%ld.jpg"},
        {"x0000000000012.rgb", "x0000", "rgb", 12, "x0000%09ld.rgb"},
    };
    for (const Case& c : cases) {
        const Resolved r = Resolve(c.name, false);
        EXPECT_EQ(r.prefix, c.prefix) << c.name;
        EXPECT_EQ(r.extension, c.extension) << c.name;
        EXPECT_EQ(r.first, c.first) << c.name;
        EXPECT_EQ(r.pattern, c.pattern) << c.name;
        EXPECT_EQ(r.count, 0u) << c.name;
        // The first frame's name is the name itself.
        EXPECT_EQ(Name(r.pattern, r.first), c.name) << c.name;
    }
}

TEST(SequenceName, FormatsTheNumberAsPrintfWould) {
    EXPECT_EQ(Name(R"(C:\clip\frame%04ld.rgb)", 12), R"(C:\clip\frame0012.rgb)");
    // The width is a minimum: a longer number is written whole.
    EXPECT_EQ(Name("f%02ld.rgb", 12345), "f12345.rgb");
    // The sign counts towards the width, so -5 in four places is -005.
    EXPECT_EQ(Name("f%04ld.rgb", -5), "f-005.rgb");
    EXPECT_EQ(Name("f%ld.rgb", -5), "f-5.rgb");
    // The magnitude of LONG_MIN does not fit in a long, so plain negation would overflow.
    EXPECT_EQ(Name("f%ld", LONG_MIN), "f" + std::to_string(LONG_MIN));
    EXPECT_EQ(Name(R"(C:\50%%\f%02ld.rgb)", 2), R"(C:\50%\f02.rgb)");
    EXPECT_EQ(Name("still.rgb", 7), "still.rgb");
    // Nothing of ours but these conversions: other per cent signs stay as they are.
    EXPECT_EQ(Name("%s%d%n%", 3), "%s%d%n%");
    char expected[64];
    std::snprintf(expected, sizeof expected, "a%07ldb", 42L);
    EXPECT_EQ(Name("a%07ldb", 42), expected);
}

TEST(NumberSet, RunLengthAcrossChunks) {
    CNumberSet set(0);
    for (long n = 300; n >= 0; --n) // out of order: chunks in the order first seen
        ASSERT_TRUE(set.Add(n));
    EXPECT_EQ(set.RunLength(), 301u);

    CNumberSet gap(0);
    // With 128 left out, the run from 0 ends at 127 and is 128 long, however many numbers follow
    // the gap.
    for (long n = 0; n <= 300; ++n)
        if (n != 128)
            gap.Add(n);
    EXPECT_EQ(gap.RunLength(), 128u);

    CNumberSet inner(0);
    for (long n = 0; n <= 300; ++n)
        if (n != 40)
            inner.Add(n);
    EXPECT_EQ(inner.RunLength(), 40u);
}

TEST(NumberSet, OriginIsAMemberAndLowerNumbersAreIgnored) {
    CNumberSet set(5);
    EXPECT_EQ(set.RunLength(), 1u);
    EXPECT_TRUE(set.Add(4));
    EXPECT_TRUE(set.Add(-100));
    EXPECT_EQ(set.RunLength(), 1u);
    set.Add(6);
    // 8 is held but lies beyond the hole at 7, so the run is 5 and 6. Adding 7 joins them, and the
    // run becomes 5 to 8.
    set.Add(8);
    EXPECT_EQ(set.RunLength(), 2u);
    set.Add(7);
    EXPECT_EQ(set.RunLength(), 4u);
    // Sparse, far and out-of-range numbers are held or dropped without harm.
    EXPECT_TRUE(set.Add(2'000'000'000));
    // Add reports success for a number it cannot use, so false is not the sign of an ignored
    // number.
    EXPECT_TRUE(set.Add(LONG_MAX));
    EXPECT_EQ(set.RunLength(), 4u);

    // The run reaches the largest 32-bit value and has to stop there without stepping past it.
    CNumberSet top(INT32_MAX - 1);
    top.Add(INT32_MAX);
    EXPECT_EQ(top.RunLength(), 2u);
}

class SequenceScan : public ::testing::Test {
protected:
    TempDir dir{"sequence_scan"};
    WarningCapture warnings;
};

TEST_F(SequenceScan, CountsTheUnbrokenRunFromTheFirstNumber) {
    for (int i = 1; i <= 10; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%04d.rgb", i);
        dir.Write(name);
    }
    // Leaves 11 free, so the run ends at 10 while the highest number is 12. The next three files
    // look close to the sequence, but the pattern would not produce their names.
    dir.Write("frame0012.rgb");
    dir.Write("frame2.rgb");     // other padding: not part of the sequence
    dir.Write("frame00011.rgb"); // nor this
    dir.Write("frame0011.bmp");  // nor another extension
    const Resolved r = Resolve(dir / "frame0001.rgb", true);
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.count, 10u);
    EXPECT_EQ(r.throughLast, 12u); // frame0011 is a hole before frame0012
    EXPECT_EQ(r.pattern, dir / "frame%04ld.rgb");
    EXPECT_EQ(Name(r.pattern, 12), dir / "frame0012.rgb");
    // Counting starts at the number in the given name, not at the lowest one in the directory.
    EXPECT_EQ(Resolve(dir / "frame0005.rgb", true).count, 6u); // 5 to 10
    EXPECT_TRUE(warnings.Texts().empty());
}

TEST_F(SequenceScan, UnpaddedNumbersIgnoreLeadingZeros) {
    for (const char* name : {"a10.rgb", "a11.rgb", "a12.rgb", "a013.rgb"})
        dir.Write(name);
    // The pattern writes 13 as a13.rgb, so a013.rgb does not continue the run, which stays at 10
    // to 12.
    const Resolved r = Resolve(dir / "a10.rgb", true);
    EXPECT_EQ(r.pattern, dir / "a%ld.rgb");
    EXPECT_EQ(r.count, 3u);
}

TEST_F(SequenceScan, ExactCaseDirectoriesAndPercentSigns) {
    dir.Write("f0001.rgb");
    dir.Write("F0002.rgb");
    dir.Write("f0002.RGB");
    dir.Write("f0003.rgb");
    // Neither F0002.rgb nor f0002.RGB stands in for f0002.rgb, so the run breaks after the first
    // frame although f0003.rgb exists.
    EXPECT_EQ(Resolve(dir / "f0001.rgb", true).count, 1u);

    dir.Write("g0001.rgb");
    std::filesystem::create_directory(dir.Path() / "g0002.rgb");
    dir.Write("g0003.rgb");
    EXPECT_EQ(Resolve(dir / "g0001.rgb", true).count, 1u);
    EXPECT_EQ(Resolve(dir / "g0001.rgb", true).throughLast, 3u); // the directory is a hole

    // The per cent sign in the directory's name must be doubled in the pattern and still match the
    // real directory during the scan.
    std::filesystem::create_directory(dir.Path() / "50%");
    dir.Write("50%/f01.rgb");
    dir.Write("50%/f02.rgb");
    const Resolved r = Resolve(dir / "50%/f01.rgb", true);
    EXPECT_EQ(r.count, 2u);
    EXPECT_EQ(Name(r.pattern, 2), dir / "50%/f02.rgb");
    EXPECT_TRUE(warnings.Texts().empty());
}

TEST_F(SequenceScan, NamesWithoutADotOrANumber) {
    dir.Write("clip0001");
    dir.Write("clip0002");
    // Has the next number but an extension, so it does not belong to the dotless sequence.
    dir.Write("clip0003.rgb");
    const Resolved dotless = Resolve(dir / "clip0001", true);
    EXPECT_EQ(dotless.count, 2u);
    EXPECT_EQ(Name(dotless.pattern, 2), dir / "clip0002");

    dir.Write("still.rgb");
    // A name without a number is a sequence of one: the count is 1 if that file exists and 0 if it
    // is missing or a directory, with no warning. Its pattern gives the same name for any number.
    const Resolved still = Resolve(dir / "still.rgb", true);
    EXPECT_EQ(still.count, 1u);
    EXPECT_EQ(Name(still.pattern, 5), dir / "still.rgb");
    EXPECT_EQ(Resolve(dir / "gone.rgb", true).count, 0u);
    std::filesystem::create_directory(dir.Path() / "folder.rgb");
    EXPECT_EQ(Resolve(dir / "folder.rgb", true).count, 0u);
    EXPECT_TRUE(warnings.Texts().empty());
}

TEST_F(SequenceScan, MissingDirectoryWarnsAndCountsTheFirst) {
    const Resolved r = Resolve(dir / "nowhere/frame0001.rgb", true);
    // Unlike a missing file without a number, a numbered name that cannot be scanned still counts
    // as one frame, and the warning tells the difference.
    EXPECT_EQ(r.count, 1u);
    EXPECT_EQ(warnings.Texts(), std::vector<std::string>{"invalid file name\n"});

    // A directory holding no matching file fails the same way.
    warnings.Clear();
    EXPECT_EQ(Resolve(dir / "frame0001.rgb", true).count, 1u);
    EXPECT_EQ(warnings.Texts(), std::vector<std::string>{"invalid file name\n"});

    // A number in the directory part's name leaves nothing to search.
    warnings.Clear();
    // The last dot lies in my2.dir, so the split takes 2 as the number and "dir/frame" as the
    // extension.
    EXPECT_EQ(Resolve(dir / "my2.dir/frame", true).count, 1u);
    EXPECT_EQ(warnings.Texts(), std::vector<std::string>{"invalid file name\n"});
}

TEST_F(SequenceScan, NameWithoutDirectorySearchesTheCurrentOne) {
    dir.Write("cur0007.yuv");
    dir.Write("cur0008.yuv");
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    const Resolved r = Resolve("cur0007.yuv", true);
    // Restored before the checks and before the fixture removes the directory, so that later tests
    // do not run inside a deleted one.
    std::filesystem::current_path(before);
    // The pattern gains no directory, so the names made from it stay relative to the current one.
    EXPECT_EQ(r.pattern, "cur%04ld.yuv");
    EXPECT_EQ(r.count, 2u);
}

} // namespace
