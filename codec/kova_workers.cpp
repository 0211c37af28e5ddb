#include "codec/kova_workers.h"

#include <algorithm>

namespace {
// About 20 to 50 microseconds: the gap between the parts of a frame.
constexpr int kSpins = 2000;
// Then about a millisecond of giving way to other threads before going to sleep.
constexpr int kYields = 1000;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

constexpr std::uint64_t Claim(std::uint32_t batch, unsigned parts, unsigned next) {
    return std::uint64_t{batch} << 32 | std::uint64_t{parts} << 16 | next;
}
} // namespace

unsigned KovaMachineThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

KovaWorkers::KovaWorkers(unsigned helpers) {
    m_threads.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i)
        m_threads.emplace_back([this] { Loop(); });
}

KovaWorkers::~KovaWorkers() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (auto& t : m_threads)
        t.join();
}

void KovaWorkers::Run(unsigned parts, Task task, void* context) {
    if (parts == 0)
        return;
    parts = std::min(parts, 0xFFFFu);
    // Every part of the last batch is done, so no thread reads these any more.
    m_task = task;
    m_context = context;
    m_remaining.store(parts);
    const std::uint32_t batch = m_batch.load(std::memory_order_relaxed) + 1;
    m_claim.store(Claim(batch, parts, 0));
    m_batch.store(batch);
    if (m_sleepers.load() > 0) {
        { std::lock_guard<std::mutex> lock(m_mutex); }
        m_wake.notify_all();
    }
    Work(batch);
    for (int spin = 0; m_remaining.load() != 0; ++spin) {
        if (spin < kSpins) {
            Pause();
            continue;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_callerWaits = true;
        m_done.wait(lock, [this] { return m_remaining.load() == 0; });
        m_callerWaits = false;
    }
}

void KovaWorkers::Work(std::uint32_t batch) {
    std::uint64_t claim = m_claim.load();
    for (;;) {
        const auto parts = static_cast<unsigned>(claim >> 16 & 0xFFFF);
        const auto next = static_cast<unsigned>(claim & 0xFFFF);
        if (static_cast<std::uint32_t>(claim >> 32) != batch || next >= parts)
            return;
        if (!m_claim.compare_exchange_weak(claim, claim + 1))
            continue;
        // The claim succeeded, so the batch is unfinished and its task still stands.
        m_task(m_context, next);
        if (m_remaining.fetch_sub(1) == 1 && m_callerWaits.load()) {
            { std::lock_guard<std::mutex> lock(m_mutex); }
            m_done.notify_all();
        }
        claim = m_claim.load();
    }
}

void KovaWorkers::Loop() {
    std::uint32_t seen = 0;
    for (;;) {
        int spin = 0;
        while (m_batch.load() == seen && !m_stop.load()) {
            if (++spin < kSpins) {
                Pause();
                continue;
            }
            // Between frames: stay ready a while longer, leaving the processor to others.
            if (spin < kSpins + kYields) {
                std::this_thread::yield();
                continue;
            }
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_sleepers;
            m_wake.wait(lock, [&] { return m_stop.load() || m_batch.load() != seen; });
            --m_sleepers;
        }
        if (m_stop.load())
            return;
        seen = m_batch.load();
        Work(seen);
    }
}
