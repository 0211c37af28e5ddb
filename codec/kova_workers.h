#pragma once
// A small set of helper threads that an encoder keeps for its whole life, so that a
// frame's work can be split into parts that run at once. Run hands out the parts to the
// calling thread and the helpers and returns when every part is done; it allocates
// nothing, so a frame costs no allocation once the helpers exist.
//
// Each thread first claims the parts that are its own (part i belongs to thread i
// modulo the thread count), so that the same thread works on the same part of a frame
// batch after batch and finds its data in its own cache; then it takes what the others
// have left. Parts are claimed with one atomic operation each. Threads that find nothing to do
// spin a moment before they sleep (SpinWait), and they are woken only when asleep, so
// that the parts of a frame, a few tens of microseconds each, are not held up by the
// system. A helper that the machine keeps waiting for a processor steps aside for a
// while (HelperStepAside) and leaves its parts to the others: the caller alone can
// always finish a batch.

#include "codec/spin_wait.h"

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
    // Parts of one batch: one bit each in the claim word.
    static constexpr unsigned kBatchParts = 32;

    void RunBatch(unsigned first, unsigned parts, Task task, void* context);
    void Loop(unsigned self);
    // Claims and runs parts of batch `batch` until none is left; self is the thread's
    // number (0 the caller's).
    void Work(std::uint32_t batch, unsigned self);
    enum class Claimed { kYours, kTaken, kBatchOver };
    Claimed Claim(std::uint32_t batch, unsigned part);

    std::vector<std::thread> m_threads;
    // The batch in hand: written by Run before it publishes the batch in m_claim.
    Task m_task = nullptr;
    void* m_context = nullptr;
    unsigned m_first = 0; // the task's number of the batch's part 0
    // Batch number (high 32 bits) and the parts claimed (one bit each, low 32 bits), so
    // that a claim can only take a part of the batch it was meant for. What every part
    // changes lies a cache line apart from what the waiting threads watch and from the
    // task they read.
    alignas(64) std::atomic<std::uint64_t> m_claim{0};
    alignas(64) std::atomic<unsigned> m_remaining{0};
    alignas(64) std::atomic<std::uint32_t> m_batch{0};
    std::atomic<unsigned> m_sleepers{0};
    std::atomic<bool> m_callerWaits{false};
    std::atomic<bool> m_stop{false};
    SpinWait m_callerSpin;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::condition_variable m_stepAside; // wakes helpers that stepped aside, to stop
};

// The threads a KOVA encoder uses unless it is told otherwise (1 to 8).
unsigned KovaDefaultThreads();
