#pragma once
// A small set of helper threads that an encoder keeps for its whole life, so that a
// frame's work can be split into parts that run at once. Run hands out the parts to the
// calling thread and the helpers and returns when every part is done; it allocates
// nothing, so a frame costs no allocation once the helpers exist.
//
// Parts are claimed with one atomic operation each. Threads that find nothing to do
// spin a little before they sleep, and they are woken only when asleep, so that the
// parts of a frame, a few tens of microseconds each, are not held up by the system.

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
    // Claims and runs parts of batch `batch` until none is left.
    void Work(std::uint32_t batch);

    std::vector<std::thread> m_threads;
    // The batch in hand: written by Run before it publishes the batch in m_claim.
    Task m_task = nullptr;
    void* m_context = nullptr;
    // Batch number (high 32 bits) and the next part to claim (low 16) of `parts` (the 16
    // between), so that a claim can only take a part of the batch it was meant for.
    std::atomic<std::uint64_t> m_claim{0};
    std::atomic<std::uint32_t> m_batch{0};
    std::atomic<unsigned> m_remaining{0};
    std::atomic<unsigned> m_sleepers{0};
    std::atomic<bool> m_callerWaits{false};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
};

// The number of threads the machine offers for encoding (1 to 8).
unsigned KovaMachineThreads();
