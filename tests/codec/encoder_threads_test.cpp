// The encoders' thread count follows the CPUs the process may use: its affinity mask
// and the cgroup CPU quota (version 2 or 1, set on the process's group or an ancestor),
// under the program-wide limit.
#include "codec/encoder_threads.h"

#include "codec/kova_workers.h"
#include "codec/xa_encoder.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST(EncoderThreads, CpuMaxTextGivesWholeCpus) {
    const struct {
        const char* text;
        unsigned cpus;
    } cases[] = {
        {"max 100000\n", 0},
        {"200000 100000\n", 2},
        {"150000 100000", 2},
        {"50000 100000", 1},
        {"400000 200000", 2},
        {"100000", 1},
        {"", 0},
        {"fast 100000", 0},
        {"-1 100000", 0},
        {"100000 0", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CpusFromCpuMax(c.text), c.cpus) << '"' << c.text << '"';
    EXPECT_EQ(CpusFromCfsQuota(-1, 100000), 0u);
    EXPECT_EQ(CpusFromCfsQuota(250000, 100000), 3u);
}

TEST(EncoderThreads, LoadavgTextGivesTheRunningThreads) {
    const struct {
        const char* text;
        unsigned running;
    } cases[] = {
        {"0.52 0.58 0.59 3/250 12345\n", 3},
        {"12.00 9.50 8.00 27/1024 99", 27},
        {"0.00 0.00 0.00 0/10 1", 0},
        {"0.5 0.4 0.3", 0},
        {"0.5 0.4 0.3 many/250 1", 0},
        {"0.5 0.4 0.3 -2/250 1", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunningFromLoadavg(c.text), c.running) << '"' << c.text << '"';
}

// The thread that asks is running, so at most all CPUs but its own are idle; busy
// threads of the process count too.
TEST(EncoderThreads, IdleCpusCountTheThreadsThatRun) {
    if (!std::ifstream("/proc/loadavg"))
        GTEST_SKIP() << "no count of running threads here";
    const int cpus = static_cast<int>(std::thread::hardware_concurrency());
    EXPECT_LE(IdleCpus(), cpus - 1);
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (int i = 0; i < cpus + 2; ++i)
        busy.emplace_back([&stop] {
            while (!stop.load()) {
            }
        });
    // The count is a moment's: a few looks, one of which sees all of them.
    int least = cpus;
    for (int look = 0; look < 20; ++look) {
        least = std::min(least, IdleCpus());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop = true;
    for (auto& t : busy)
        t.join();
    EXPECT_LT(least, 0);
}

class CgroupTree : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = std::filesystem::path(::testing::TempDir()) /
                 ("cgroups-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_root);
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }
    void Write(const std::filesystem::path& relative, const char* text) {
        std::filesystem::create_directories((m_root / relative).parent_path());
        std::ofstream(m_root / relative) << text;
    }
    std::filesystem::path m_root;
};

TEST_F(CgroupTree, VersionTwoQuotaOfTheGroupOrAnAncestorBinds) {
    Write("cpu.max", "max 100000\n");
    Write("jobs/cpu.max", "300000 100000\n");
    Write("jobs/run/cpu.max", "max 100000\n");
    EXPECT_EQ(CgroupCpus(m_root, "0::/jobs/run\n"), 3u);
    Write("jobs/run/cpu.max", "100000 100000\n");
    EXPECT_EQ(CgroupCpus(m_root, "0::/jobs/run\n"), 1u);
    // A group without a quota anywhere, and one whose directory is not there.
    EXPECT_EQ(CgroupCpus(m_root, "0::/\n"), 0u);
    EXPECT_EQ(CgroupCpus(m_root, "0::/elsewhere\n"), 0u);
}

TEST_F(CgroupTree, VersionOneQuotaIsReadFromTheCpuController) {
    Write("cpu,cpuacct/box/cpu.cfs_quota_us", "250000\n");
    Write("cpu,cpuacct/box/cpu.cfs_period_us", "100000\n");
    Write("cpu,cpuacct/cpu.cfs_quota_us", "-1\n");
    Write("cpu,cpuacct/cpu.cfs_period_us", "100000\n");
    const char* self = "12:pids:/box\n4:cpu,cpuacct:/box\n1:name=systemd:/box\n0::/box\n";
    EXPECT_EQ(CgroupCpus(m_root, self), 3u);
    Write("cpu,cpuacct/box/cpu.cfs_quota_us", "-1\n");
    EXPECT_EQ(CgroupCpus(m_root, self), 0u);
    // Both hierarchies at once: the tighter wins.
    Write("cpu,cpuacct/box/cpu.cfs_quota_us", "400000\n");
    Write("box/cpu.max", "200000 100000\n");
    EXPECT_EQ(CgroupCpus(m_root, self), 2u);
}

TEST(EncoderThreads, OneCpuInTheAffinityMaskIsSeen) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(AffinityCpus(), static_cast<unsigned>(CPU_COUNT(&all)));
    // What `taskset -c N` does, on a thread of its own.
    unsigned seen = 0;
    std::thread pinned([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &one);
                break;
            }
        if (sched_setaffinity(0, sizeof one, &one) == 0)
            seen = AffinityCpus();
    });
    pinned.join();
    EXPECT_EQ(seen, 1u);
}

TEST(EncoderThreads, LimitAndEncoderMostCap) {
    const unsigned usable = UsableCpus();
    EXPECT_GE(usable, 1u);
    EXPECT_LE(usable, std::max(std::thread::hardware_concurrency(), 1u));
    EXPECT_EQ(EncoderThreads(64), usable);
    EXPECT_EQ(EncoderThreads(0), 1u);
    SetEncoderThreadLimit(1);
    EXPECT_EQ(EncoderThreads(8), 1u);
    SetEncoderThreadLimit(3);
    EXPECT_EQ(EncoderThreads(2), std::min(usable, 2u));
    EXPECT_EQ(EncoderThreads(8), std::min(usable, 3u));
    SetEncoderThreadLimit(0);
}

// What `taskset -c N tovix ...` does: the test runs itself again on one CPU, where the
// encoders left to choose take one thread each.
TEST(EncoderThreads, OnOneCpuTheEncodersTakeOneThread) {
    if (std::getenv("TOVIX_TEST_ON_ONE_CPU")) {
        EXPECT_EQ(UsableCpus(), 1u);
        EXPECT_EQ(KovaDefaultThreads(), 1u);
        EXPECT_EQ(CXaEncoder::MachineThreads(), 1u);
        return;
    }
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        setenv("TOVIX_TEST_ON_ONE_CPU", "1", 1);
        if (sched_setaffinity(0, sizeof one, &one) == 0)
            execl("/proc/self/exe", "encoder_threads_test",
                  "--gtest_filter=EncoderThreads.OnOneCpuTheEncodersTakeOneThread", nullptr);
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
