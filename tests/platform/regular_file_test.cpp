#include "platform/regular_file.h"

#include <fcntl.h>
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
    EXPECT_EQ(::read(fd, &c, 1), 1); // reads as any regular file does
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
        std::int64_t size = -1;
        const int d = OpenRegularFileForReading(k.path, &size);
        EXPECT_EQ(d >= 0, k.opens);
        if (d >= 0) {
            // The size comes from the same look that found a regular file.
            EXPECT_EQ(static_cast<std::uintmax_t>(size), fs::file_size(k.path));
            ::close(d);
        }
        EXPECT_EQ(IsRegularFile(k.path), k.opens);
        EXPECT_EQ(WhyUnreadable(k.path), k.why);
    }
    fs::remove_all(dir);
}

// Outputs: a new file or a regular one opens (emptied only when asked); a FIFO, also
// one that a reader holds open, a directory and a device are refused at once and left
// as they are.
TEST(RegularFile, OnlyNewOrRegularFilesOpenForWriting) {
    const fs::path dir = fs::path(testing::TempDir()) / ("regular_out_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((dir / "read_fifo").c_str(), 0644), 0);
    const int reader = ::open((dir / "read_fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    fs::create_symlink(dir / "fifo", dir / "link_to_fifo");
    { std::ofstream(dir / "kept") << "bytes"; }
    { std::ofstream(dir / "emptied") << "bytes"; }

    struct Case {
        std::string path;
        int flags;
        bool opens;
        std::uintmax_t sizeAfter; // of a regular file
    };
    const Case cases[] = {
        {(dir / "new").string(), O_CREAT | O_TRUNC, true, 0},
        {(dir / "kept").string(), O_APPEND, true, 5},
        {(dir / "emptied").string(), O_CREAT | O_TRUNC, true, 0},
        {(dir / "missing").string(), O_TRUNC, false, 0},
        {(dir / "fifo").string(), O_CREAT | O_TRUNC, false, 0},
        {(dir / "read_fifo").string(), O_CREAT | O_TRUNC, false, 0},
        {(dir / "link_to_fifo").string(), O_CREAT, false, 0},
        {(dir / "sub").string(), O_CREAT | O_TRUNC, false, 0},
        {"/dev/null", O_CREAT | O_TRUNC, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        const bool existed = fs::exists(k.path);
        EXPECT_EQ(CanBeOutput(k.path), k.opens || !existed);
        std::int64_t size = -1;
        const int fd = OpenRegularFileForWriting(k.path, k.flags, &size);
        EXPECT_EQ(fd >= 0, k.opens);
        if (fd >= 0) {
            EXPECT_EQ(static_cast<std::uintmax_t>(size), k.sizeAfter); // after any emptying
            EXPECT_EQ(::write(fd, "", 0), 0);
            ::close(fd);
            EXPECT_EQ(fs::file_size(k.path), k.sizeAfter);
        } else {
            EXPECT_EQ(fs::exists(k.path), existed); // nothing made in its place
        }
    }
    // The stdio form takes the same road.
    EXPECT_EQ(OpenRegularFile((dir / "fifo").string(), "wb"), nullptr);
    EXPECT_EQ(OpenRegularFile((dir / "read_fifo").string(), "a"), nullptr);
    std::FILE* f = OpenRegularFile((dir / "by_stdio").string(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    ::close(reader);
    fs::remove_all(dir);
}

} // namespace
