#include "codec/encoder_threads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<unsigned> g_limit{0};

std::string ReadSmallFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The smaller of two limits, 0 meaning none.
unsigned Tighter(unsigned a, unsigned b) {
    return a == 0 ? b : b == 0 ? a : std::min(a, b);
}

unsigned CpusFromShare(long long quota, long long period) {
    if (quota <= 0 || period <= 0)
        return 0;
    const long long cpus = quota / period + (quota % period != 0);
    return static_cast<unsigned>(std::min<long long>(cpus, 1 << 16));
}

bool ParseNumber(std::string_view text, long long& value) {
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc{} && result.ptr == end;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    return text;
}

// The quota read at dir and at each of its ancestors up to mount: a parent's limit
// binds its children too.
template <class Read>
unsigned QuotaUpFrom(const std::filesystem::path& mount, std::string_view cgroup, Read read) {
    unsigned cpus = 0;
    std::filesystem::path relative = std::filesystem::path(cgroup).relative_path();
    for (;;) {
        cpus = Tighter(cpus, read(mount / relative));
        if (relative.empty())
            return cpus;
        relative = relative.parent_path();
    }
}

} // namespace

unsigned CpusFromCpuMax(std::string_view cpuMax) {
    cpuMax = Trimmed(cpuMax);
    const std::size_t space = cpuMax.find(' ');
    long long quota = 0, period = 100000; // the period may be left out
    if (!ParseNumber(cpuMax.substr(0, space), quota))
        return 0; // "max", or nothing readable
    if (space != std::string_view::npos && !ParseNumber(cpuMax.substr(space + 1), period))
        return 0;
    return CpusFromShare(quota, period);
}

unsigned CpusFromCfsQuota(long long quota, long long period) {
    return CpusFromShare(quota, period);
}

unsigned CgroupCpus(const std::filesystem::path& mounts, std::string_view procSelfCgroup) {
    unsigned cpus = 0;
    // Lines of "id:controllers:path"; id 0 with no controllers is the version 2 tree.
    std::istringstream lines{std::string(procSelfCgroup)};
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (controllers.empty()) {
            cpus = Tighter(cpus, QuotaUpFrom(mounts, path, [](const std::filesystem::path& dir) {
                               return CpusFromCpuMax(ReadSmallFile(dir / "cpu.max"));
                           }));
            continue;
        }
        std::vector<std::string> names;
        std::istringstream list(controllers);
        for (std::string name; std::getline(list, name, ',');)
            names.push_back(name);
        if (std::find(names.begin(), names.end(), "cpu") == names.end())
            continue;
        // Version 1 mounts the controller under its list's name ("cpu,cpuacct"), often
        // with a link named "cpu" beside it.
        for (const std::string& mount : {controllers, std::string("cpu")}) {
            if (!std::filesystem::exists(mounts / mount / "cpu.cfs_quota_us"))
                continue;
            cpus = Tighter(
                cpus, QuotaUpFrom(mounts / mount, path, [](const auto& dir) {
                    long long quota = 0, period = 0;
                    if (!ParseNumber(Trimmed(ReadSmallFile(dir / "cpu.cfs_quota_us")), quota) ||
                        !ParseNumber(Trimmed(ReadSmallFile(dir / "cpu.cfs_period_us")), period))
                        return 0u;
                    return CpusFromCfsQuota(quota, period);
                }));
            break;
        }
    }
    return cpus;
}

unsigned AffinityCpus() {
    // Sets as large as the kernel's, whose size is not known beforehand.
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set)
            return 0;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        const int result = sched_getaffinity(0, size, set);
        const int count = CPU_COUNT_S(size, set);
        CPU_FREE(set);
        if (result == 0)
            return static_cast<unsigned>(count);
        if (errno != EINVAL)
            return 0;
    }
    return 0;
}

unsigned UsableCpus() {
    // Asked once: encoders ask per frame, and the quota is read from files.
    static const unsigned cpus = [] {
        unsigned n = Tighter(std::thread::hardware_concurrency(), AffinityCpus());
        n = Tighter(n, CgroupCpus("/sys/fs/cgroup", ReadSmallFile("/proc/self/cgroup")));
        return std::max(n, 1u);
    }();
    return cpus;
}

unsigned RunningFromLoadavg(std::string_view loadavg) {
    // The fourth field: running and waiting threads, a slash, all threads.
    for (int field = 0; field < 3; ++field) {
        const std::size_t space = loadavg.find(' ');
        if (space == std::string_view::npos)
            return 0;
        loadavg.remove_prefix(space + 1);
    }
    long long running = 0;
    const auto slash = loadavg.find('/');
    if (slash == std::string_view::npos || !ParseNumber(loadavg.substr(0, slash), running) ||
        running < 0)
        return 0;
    return static_cast<unsigned>(std::min<long long>(running, 1 << 20));
}

int IdleCpus() {
    // Asked whenever a helper would take work again: the file stays open.
    static const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    char text[128];
    const ssize_t n = fd < 0 ? -1 : pread(fd, text, sizeof text, 0);
    const unsigned running =
        n > 0 ? RunningFromLoadavg(std::string_view(text, static_cast<std::size_t>(n))) : 0;
    static const auto cpus = static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
    // Nothing readable, or a count that leaves out the thread that asks.
    if (running == 0)
        return cpus;
    return cpus - static_cast<int>(std::min(running, 1u << 20));
}

unsigned EncoderThreads(unsigned most) {
    const unsigned limit = g_limit.load(std::memory_order_relaxed);
    return std::clamp(Tighter(UsableCpus(), limit), 1u, std::max(most, 1u));
}

void SetEncoderThreadLimit(unsigned threads) {
    g_limit.store(threads, std::memory_order_relaxed);
}
