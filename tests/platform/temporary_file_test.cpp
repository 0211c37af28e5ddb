#include "platform/file_removal.h"
#include "platform/temporary_file.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class TemporaryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::size_t Entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
    }
    const std::string dir =
        testing::TempDir() + "temporary_file_" + std::to_string(::getpid()) + "/";
};

// Where the file system makes files without a name, a temporary file has none: it
// opens again by its path, and nothing of it ever shows in the directory.
TEST_F(TemporaryFileTest, UnnamedFilesOpenByTheirPathAndShowNowhere) {
    std::string path;
    {
        TemporaryFile a(dir, "tovxtmp", "xa");
        ASSERT_TRUE(a.Created());
        path = a.Path();
        { std::ofstream(path, std::ios::binary) << "sound"; }
        EXPECT_EQ(fs::file_size(path), 5u);
        if (path.rfind("/proc/", 0) != 0)
            GTEST_SKIP() << "this file system makes no unnamed files";
        EXPECT_EQ(Entries(), 0u);
    }
    EXPECT_FALSE(fs::exists(path));
}

// Elsewhere the name is unique to the run and the file goes with the object.
TEST_F(TemporaryFileTest, NamesAreUniqueKeepTheStemAndGoWithTheObject) {
    AllowUnnamedFiles(false);
    // A file under the plain name is no obstacle and is left alone.
    fs::path plain = fs::path(dir) / "tovxtmp.xa";
    { std::ofstream(plain) << "x"; }
    std::set<std::string> names;
    {
        TemporaryFile a(dir, "tovxtmp", "xa"), b(dir, "tovxtmp", "xa"), c(dir, "tovxtmp", "");
        for (const TemporaryFile* t : {&a, &b, &c}) {
            ASSERT_TRUE(t->Created());
            EXPECT_TRUE(fs::is_regular_file(t->Path()));
            EXPECT_EQ(fs::file_size(t->Path()), 0u);
            EXPECT_EQ(fs::path(t->Path()).filename().string().rfind("tovxtmp-", 0), 0u);
            names.insert(t->Path());
        }
        EXPECT_EQ(fs::path(a.Path()).extension(), ".xa");
        EXPECT_EQ(fs::path(c.Path()).extension(), "");
        EXPECT_EQ(names.size(), 3u);
        EXPECT_EQ(Entries(), 4u);
        a.Remove();
        EXPECT_EQ(Entries(), 3u);
    }
    EXPECT_EQ(Entries(), 1u);
    EXPECT_TRUE(fs::exists(plain));
    EXPECT_FALSE(TemporaryFile(dir + "no/such/", "tovxtmp", "xa").Created());
    AllowUnnamedFiles(true);
    EXPECT_FALSE(TemporaryFile(dir + "no/such/", "tovxtmp", "xa").Created());
}

// A run ended by SIGINT or SIGTERM leaves none of its temporary files behind and
// still ends by that signal, also when the thread that made them has ended.
TEST_F(TemporaryFileTest, ASignalThatEndsTheProgramRemovesThem) {
    for (const bool madeOnEndedThread : {false, true})
        for (const int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::to_string(signal) + (madeOnEndedThread ? " ended thread" : ""));
            const pid_t pid = fork();
            if (pid == 0) {
                AllowUnnamedFiles(false);
                std::unique_ptr<TemporaryFile> a, b;
                auto make = [&] {
                    a = std::make_unique<TemporaryFile>(dir, "tovxtmp", "str");
                    b = std::make_unique<TemporaryFile>(dir, "tovxtmp", "xa");
                };
                if (madeOnEndedThread)
                    std::thread(make).join();
                else
                    make();
                if (!a->Created() || !b->Created())
                    _exit(3);
                ::raise(signal);
                _exit(4); // not reached
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), signal);
            EXPECT_EQ(Entries(), 0u);
        }
}

} // namespace
