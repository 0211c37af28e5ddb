#include "platform/temporary_file.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <unistd.h>
#include <vector>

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
bool g_installed = false;
// The thread that makes the files. A signal that another thread takes is passed on to
// it: removing the files there and then could miss one it is making at that moment (its
// signals held off meanwhile), or one it is about to open again by name.
std::atomic<pthread_t> g_maker;
std::atomic<bool> g_makerLives{false}; // false once that thread has ended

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
    if (g_installed)
        return;
    g_installed = true;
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

int Register(const std::string& path) {
    if (path.size() >= kMaxPath)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        Slot& slot = g_slots[static_cast<std::size_t>(i)];
        if (!slot.used) {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            slot.used = 1;
            return i;
        }
    }
    return -1;
}

} // namespace

TemporaryFile::TemporaryFile(const std::string& directory, const std::string& stem,
                             const std::string& extension) {
    MarkMaker();
    InstallHandlers();
    const std::string tail = extension.empty() ? std::string() : "." + extension;
    std::string name = directory + stem + "-XXXXXX" + tail;
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    // No signal between creating the file and recording its name: it would be left.
    sigset_t block, previous;
    sigemptyset(&block);
    for (int s : kSignals)
        sigaddset(&block, s);
    ::sigprocmask(SIG_BLOCK, &block, &previous);
    // mkstemps creates the file with O_EXCL under a name no other file has.
    const int fd = ::mkstemps(buffer.data(), static_cast<int>(tail.size()));
    if (fd >= 0) {
        ::close(fd);
        m_path = buffer.data();
        m_slot = Register(m_path);
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

TemporaryFile::~TemporaryFile() {
    Remove();
}

void TemporaryFile::Remove() {
    if (m_path.empty())
        return;
    ::unlink(m_path.c_str());
    if (m_slot >= 0)
        g_slots[static_cast<std::size_t>(m_slot)].used = 0;
    m_slot = -1;
    m_path.clear();
}
