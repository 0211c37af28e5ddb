#include "platform/target_file.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/file_removal.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Put(const TargetFile& file, const std::string& text) {
    ASSERT_EQ(::write(file.Descriptor(), text.data(), text.size()),
              static_cast<ssize_t>(text.size()));
}

// Every case runs with unnamed files (where the file system makes them) and with
// files under a name of the run's own, as on a file system that makes none.
class TargetFileTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        AllowUnnamedFiles(GetParam());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        AllowUnnamedFiles(true);
        fs::remove_all(dir);
    }
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.insert(e.path().filename().string());
        return names;
    }
    const std::string dir = testing::TempDir() + "target_file_" + std::to_string(::getpid()) + "/";
};

// The target keeps what it held until the commit, then has the new bytes whole
// (and its permissions); a discarded file leaves nothing and the old target as it was.
TEST_P(TargetFileTest, TheTargetTakesTheFileWholeAtTheCommitOnly) {
    const std::string target = dir + "out.str";
    { std::ofstream(target) << "old"; }
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    {
        TargetFile file;
        ASSERT_TRUE(file.Create(target));
        Put(file, "new bytes");
        EXPECT_EQ(Read(target), "old");
        EXPECT_EQ(Read(file.PendingPath()), "new bytes");
        ASSERT_TRUE(file.Commit());
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(Read(target), "new bytes");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Names(), std::set<std::string>{"out.str"});

    for (const bool explicitly : {true, false}) {
        TargetFile file;
        ASSERT_TRUE(file.Create(target));
        Put(file, "lost");
        if (explicitly)
            file.Discard();
    }
    EXPECT_EQ(Read(target), "new bytes");
    EXPECT_EQ(Names(), std::set<std::string>{"out.str"});

    // A new name, and a move that carries the pending file along.
    TargetFile moved;
    {
        TargetFile file;
        ASSERT_TRUE(file.Create(dir + "new.str"));
        Put(file, "moved");
        moved = std::move(file);
    }
    ASSERT_TRUE(moved.Commit());
    EXPECT_EQ(Read(dir + "new.str"), "moved");
}

// Two files pending for a name that nothing has (two runs writing one frame): each
// commit gives the name at once and whole, the later one replacing the earlier one
// that took it meanwhile, and nothing else is left. A new file has the permissions
// any new file gets.
TEST_P(TargetFileTest, TheLastCommitForANewNameKeepsIt) {
    const std::string target = dir + "frame0001.bs";
    TargetFile first, second;
    ASSERT_TRUE(first.Create(target));
    ASSERT_TRUE(second.Create(target));
    Put(first, "first");
    Put(second, "second");
    ASSERT_TRUE(second.Commit());
    EXPECT_EQ(Read(target), "second");
    EXPECT_EQ(Read(first.PendingPath()), "first");
    ASSERT_TRUE(first.Commit());
    EXPECT_EQ(Read(target), "first");
    EXPECT_EQ(Names(), std::set<std::string>{"frame0001.bs"});

    { std::ofstream(dir + "plain") << "x"; }
    EXPECT_EQ(fs::status(target).permissions(), fs::status(dir + "plain").permissions());
}

// The unnamed file is linked under a name only where none is: a name taken is left
// as it is (EEXIST), and a copy is made only where it was asked for.
TEST(UnnamedFile, LinksOnlyToANameNothingHas) {
    const std::string dir = testing::TempDir() + "unnamed_link_" + std::to_string(::getpid()) + "/";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const int fd = CreateUnnamedFile(dir);
    if (fd < 0)
        GTEST_SKIP() << "this file system makes no unnamed files";
    ASSERT_EQ(::write(fd, "new", 3), 3);
    { std::ofstream(dir + "taken") << "old"; }
    for (const bool orCopy : {false, true}) {
        errno = 0;
        EXPECT_FALSE(LinkUnnamedFile(fd, dir + "taken", orCopy));
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_EQ(Read(dir + "taken"), "old");
    ASSERT_TRUE(LinkUnnamedFile(fd, dir + "free", false));
    ::close(fd);
    EXPECT_EQ(Read(dir + "free"), "new");
    fs::remove_all(dir);
}

// A link to a regular file has that file replaced; anything that is not a regular
// file is refused at once and left as it is; a directory that is missing takes none.
TEST_P(TargetFileTest, LinksAreFollowedAndOtherKindsRefused) {
    { std::ofstream(dir + "real.str") << "old"; }
    fs::create_symlink(dir + "real.str", dir + "link.str");
    TargetFile file;
    ASSERT_TRUE(file.Create(dir + "link.str"));
    Put(file, "through");
    ASSERT_TRUE(file.Commit());
    EXPECT_TRUE(fs::is_symlink(dir + "link.str"));
    EXPECT_EQ(Read(dir + "real.str"), "through");

    ASSERT_EQ(::mkfifo((dir + "fifo").c_str(), 0644), 0);
    fs::create_directory(dir + "sub");
    for (const std::string& other : {dir + "fifo", dir + "sub", std::string("/dev/null")}) {
        SCOPED_TRACE(other);
        errno = 0;
        EXPECT_FALSE(file.Create(other));
        EXPECT_EQ(errno, EINVAL);
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_FALSE(file.Create(dir + "no/such/out.str"));
    EXPECT_TRUE(fs::is_fifo(dir + "fifo"));
    EXPECT_EQ(Names(), (std::set<std::string>{"fifo", "link.str", "real.str", "sub"}));
}

// Ended by a signal while the file is pending, the program leaves nothing behind:
// SIGINT and SIGTERM remove a named pending file, and an unnamed one needs nobody to
// remove it, so that not even SIGKILL leaves one.
TEST_P(TargetFileTest, ASignalLeavesNothing) {
    for (const int signal : {SIGINT, SIGTERM, SIGKILL}) {
        if (signal == SIGKILL && !GetParam())
            continue; // a named file cannot outlive nothing
        SCOPED_TRACE(signal);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            TargetFile file;
            if (!file.Create(dir + "out.str") || ::write(file.Descriptor(), "part", 4) != 4 ||
                ::write(ready[1], "r", 1) != 1)
                _exit(3);
            ::pause();
            _exit(4);
        }
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        if (GetParam() && signal == SIGINT) {
            EXPECT_TRUE(Names().empty()); // unnamed while it is written
        }
        ::kill(pid, signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_TRUE(Names().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Files, TargetFileTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

// Through stdio: the bytes buffered reach the file before it is named.
TEST(StdioTargetFile, WritesReachTheFileBeforeItIsNamed) {
    const std::string target =
        testing::TempDir() + "stdio_target_" + std::to_string(::getpid()) + ".bin";
    StdioTargetFile file;
    ASSERT_TRUE(file.Create(target));
    std::fputs("buffered", file.File());
    EXPECT_FALSE(fs::exists(target));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Read(target), "buffered");
    fs::remove(target);
}

} // namespace
