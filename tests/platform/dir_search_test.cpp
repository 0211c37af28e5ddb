/*
 * Checks FindFiles and CanOpenForReading on a scratch directory that each test fills itself. Find
 * wraps FindFiles for the searches that must succeed, so an empty result there means no match,
 * while a directory that cannot be searched shows as a false return.
 */
#include "platform/dir_search.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

class DirSearch : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void Touch(const std::string& name) { std::ofstream(dir / name).put('x'); }
    std::vector<std::string> Find(std::string_view head, std::string_view tail) {
        std::vector<std::string> names;
        // The order of directory entries is unspecified, so the names are sorted before they are
        // compared.
        EXPECT_TRUE(FindFiles(dir.string(), head, tail, names));
        std::sort(names.begin(), names.end());
        return names;
    }
    // Named after the running test, so tests run side by side do not delete each other's files.
    std::filesystem::path dir = std::filesystem::path(testing::TempDir()) /
                                (std::string("dir_search_") +
                                 testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(DirSearch, MatchesLiterallyAndSkipsDirectories) {
    for (const char* name : {"f1.rgb", "f22.rgb", "f.rgb", "F3.rgb", "f4.RGB", "g5.rgb", "f*.rgb",
                             "f?[a].rgb", "f6.rgb.bak"})
        Touch(name);
    // A directory is skipped even when reached through a link, but f9.rgb, whose target does not
    // exist, is still listed.
    std::filesystem::create_directory(dir / "f7.rgb");
    std::filesystem::create_symlink(dir / "f7.rgb", dir / "f8.rgb");
    std::filesystem::create_symlink(dir / "gone", dir / "f9.rgb");
    // Sorted by byte value: '*', '.', the digits, then '?'. F3.rgb and f4.RGB are absent because
    // case counts at both ends.
    EXPECT_EQ(Find("f", ".rgb"), (std::vector<std::string>{"f*.rgb", "f.rgb", "f1.rgb", "f22.rgb",
                                                           "f9.rgb", "f?[a].rgb"}));
    // Glob characters in the texts are plain characters.
    EXPECT_EQ(Find("f*", ".rgb"), (std::vector<std::string>{"f*.rgb"}));
    EXPECT_EQ(Find("f?[", ""), (std::vector<std::string>{"f?[a].rgb"}));
    // Head and tail never share characters.
    Touch("ab");
    // The name has 2 characters, but head and tail together need 3.
    EXPECT_TRUE(Find("ab", "b").empty());
}

TEST_F(DirSearch, MissingDirectoryFailsAndReadableFilesAreTold) {
    std::vector<std::string> names;
    EXPECT_FALSE(FindFiles((dir / "missing").string(), "", "", names));
    Touch("here");
    EXPECT_TRUE(CanOpenForReading((dir / "here").string()));
    EXPECT_FALSE(CanOpenForReading((dir / "there").string()));
    // On Linux a directory can be opened read-only, so a successful open alone would not be enough
    // to answer this.
    EXPECT_FALSE(CanOpenForReading(dir.string()));
}

} // namespace
