#include "platform/file_removal.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <random>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The names a signal handler removes. Plain arrays and flags only: the handler may
// touch nothing that allocates or locks.
constexpr int kSlots = 16;
constexpr std::size_t kMaxPath = 4096;
struct Slot {
    volatile std::sig_atomic_t used = 0;
    char path[kMaxPath] = {};
};
std::array<Slot, kSlots> g_slots;

constexpr std::array<int, 2> kSignals = {SIGINT, SIGTERM};
std::array<struct sigaction, kSignals.size()> g_previous;
std::atomic<bool> g_installed{false};
// The thread that makes the files. A signal that another thread takes is passed on to
// it: removing the files there and then could miss one it is making at that moment (its
// signals held off meanwhile), or one it is about to open again by name.
std::atomic<pthread_t> g_maker;
std::atomic<bool> g_makerLives{false}; // false once that thread has ended

std::atomic<bool> g_unnamedAllowed{true};
// Unnamed files are linked by their descriptor until the kernel refuses that (before
// 6.10 only a privileged caller may); then by their name under /proc.
std::atomic<bool> g_linkByDescriptor{true};

struct MakerEnd {
    ~MakerEnd() {
        if (pthread_equal(g_maker.load(), pthread_self()))
            g_makerLives.store(false);
    }
};

void MarkMaker() {
    thread_local MakerEnd end; // when this thread ends, signals are handled where they land
    (void)end;
    g_maker.store(pthread_self());
    g_makerLives.store(true);
}

void RemoveAllAndDie(int signal) {
    const pthread_t maker = g_maker.load();
    if (g_makerLives.load() && !pthread_equal(maker, pthread_self())) {
        pthread_kill(maker, signal);
        return;
    }
    for (Slot& slot : g_slots)
        if (slot.used)
            ::unlink(slot.path);
    // Ended as the signal would have ended the program without us.
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        if (kSignals[i] == signal)
            ::sigaction(signal, &g_previous[i], nullptr);
    ::raise(signal);
}

void InstallHandlers() {
    if (g_installed.exchange(true))
        return;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        struct sigaction current {};
        ::sigaction(kSignals[i], nullptr, &current);
        g_previous[i] = current;
        // A program that ignores or handles the signal itself keeps it so.
        if (current.sa_handler != SIG_DFL || (current.sa_flags & SA_SIGINFO))
            continue;
        struct sigaction ours {};
        ours.sa_handler = RemoveAllAndDie;
        sigemptyset(&ours.sa_mask);
        for (int s : kSignals)
            sigaddset(&ours.sa_mask, s);
        ::sigaction(kSignals[i], &ours, nullptr);
    }
}

// Six characters of a name: random per process, then counted on, so that names
// cost no system call and one run never repeats one.
std::string RandomPart() {
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static const std::uint64_t seed = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device() ^
               static_cast<std::uint64_t>(::getpid());
    }();
    static std::atomic<std::uint64_t> count{0};
    std::uint64_t v = seed + 0x9E3779B97F4A7C15ull * ++count;
    v ^= v >> 31;
    v *= 0xBF58476D1CE4E5B9ull;
    v ^= v >> 29;
    std::string part(6, ' ');
    for (char& c : part) {
        c = kChars[v % 62];
        v /= 62;
    }
    return part;
}

// Copies every byte of in to out from the start; true when all arrived.
bool CopyFile(int in, int out) {
    struct stat st {};
    if (::fstat(in, &st) != 0)
        return false;
    off_t offset = 0;
    while (offset < st.st_size) {
        const ssize_t n = ::sendfile(out, in, &offset, static_cast<size_t>(st.st_size - offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
    }
    return true;
}

} // namespace

int RemoveOnSignal(const std::string& path) {
    MarkMaker();
    InstallHandlers();
    if (path.size() >= kMaxPath)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        Slot& slot = g_slots[static_cast<std::size_t>(i)];
        if (!slot.used) {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            std::atomic_signal_fence(std::memory_order_seq_cst); // the name before the flag
            slot.used = 1;
            return i;
        }
    }
    return -1;
}

void KeepOnSignal(int slot) {
    if (slot >= 0 && slot < kSlots)
        g_slots[static_cast<std::size_t>(slot)].used = 0;
}

SignalsHeldOff::SignalsHeldOff() {
    sigset_t block;
    sigemptyset(&block);
    for (int s : kSignals)
        sigaddset(&block, s);
    ::pthread_sigmask(SIG_BLOCK, &block, &m_previous);
}

SignalsHeldOff::~SignalsHeldOff() {
    ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

std::string UniqueFileName(const std::string& prefix, const std::string& suffix) {
    return prefix + RandomPart() + suffix;
}

int CreateUniqueFile(const std::string& prefix, const std::string& suffix, std::string& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = UniqueFileName(prefix, suffix);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

int CreateUnnamedFile(const std::string& directory) {
    if (!g_unnamedAllowed.load()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC,
                  0666);
}

std::string UnnamedFilePath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

bool LinkUnnamedFile(int fd, const std::string& path, bool orCopy) {
    // By the descriptor: no walk through /proc to find the file again.
    if (g_linkByDescriptor.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0)
            return true;
        if (errno != ENOENT && errno != EPERM) // ENOENT also when the kernel refuses it
            return false;
    }
    if (::linkat(AT_FDCWD, UnnamedFilePath(fd).c_str(), AT_FDCWD, path.c_str(),
                 AT_SYMLINK_FOLLOW) == 0) {
        g_linkByDescriptor.store(false, std::memory_order_relaxed);
        return true;
    }
    if (errno != ENOENT || !orCopy) // ENOENT: no /proc to name the file by
        return false;
    // Neither: a copy under the name, made only now that the file is whole.
    const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0)
        return false;
    const bool copied = CopyFile(fd, out);
    if (::close(out) != 0 || !copied) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

void AllowUnnamedFiles(bool allow) {
    g_unnamedAllowed.store(allow);
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t separator = path.rfind('/');
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}
