#include "platform/regular_file.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Only regular files open for reading; anything else is refused at once (a FIFO
// without a writer would otherwise block the open), and the reason is told apart.
TEST(RegularFile, OnlyRegularFilesOpenAndTheReasonIsNamed) {
    const fs::path dir =
        fs::path(testing::TempDir()) / ("regular_file_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    { std::ofstream(dir / "empty"); }
    { std::ofstream(dir / "full") << "bytes"; }

    const int fd = OpenRegularFileForReading((dir / "full").string());
    ASSERT_GE(fd, 0);
    char c = 0;
    EXPECT_EQ(::read(fd, &c, 1), 1); // blocking reads again after the open
    ::close(fd);
    std::FILE* f = OpenRegularFile((dir / "full").string(), "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    struct Case {
        std::string path;
        bool opens;
        std::string why;
    };
    const Case cases[] = {
        {(dir / "full").string(), true, ""},
        {(dir / "empty").string(), true, "it is empty"},
        {(dir / "missing").string(), false, "it is missing"},
        {(dir / "fifo").string(), false, "it is not a regular file"},
        {(dir / "sub").string(), false, "it is not a regular file"},
        {"/dev/null", false, "it is not a regular file"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        const int d = OpenRegularFileForReading(k.path);
        EXPECT_EQ(d >= 0, k.opens);
        if (d >= 0)
            ::close(d);
        EXPECT_EQ(IsRegularFile(k.path), k.opens);
        EXPECT_EQ(WhyUnreadable(k.path), k.why);
    }
    fs::remove_all(dir);
}

} // namespace
