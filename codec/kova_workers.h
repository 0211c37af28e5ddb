#pragma once
// A small set of helper threads that an encoder keeps for its whole life, so that a
// frame's work can be split into parts that run at once. Run hands out the parts to the
// calling thread and the helpers and returns when every part is done; it allocates
// nothing, so a frame costs no allocation once the helpers exist.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class KovaWorkers {
public:
    using Task = void (*)(void* context, unsigned part);

    // helpers: threads besides the calling one.
    explicit KovaWorkers(unsigned helpers);
    ~KovaWorkers();
    KovaWorkers(const KovaWorkers&) = delete;
    KovaWorkers& operator=(const KovaWorkers&) = delete;

    unsigned Threads() const { return static_cast<unsigned>(m_threads.size()) + 1; }
    // task(context, i) for i = 0 to parts - 1, in any order and on any of the threads.
    void Run(unsigned parts, Task task, void* context);

private:
    void Loop();
    // Runs parts of the batch of generation `generation` until none is left.
    void Work(std::uint64_t generation);

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    // Changed under the mutex; read without it only as a hint before waiting.
    std::atomic<std::uint64_t> m_generation{0};
    std::atomic<unsigned> m_remaining{0};
    unsigned m_parts = 0;
    unsigned m_next = 0;
    Task m_task = nullptr;
    void* m_context = nullptr;
    bool m_stop = false;
};

// The number of threads the machine offers for encoding (at least 1).
unsigned KovaMachineThreads();
