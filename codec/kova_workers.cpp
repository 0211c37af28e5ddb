#include "codec/kova_workers.h"

#include <algorithm>

namespace {
// A part takes a few tens of microseconds; waiting that long by spinning is cheaper than
// going to sleep and being woken.
constexpr int kSpins = 4000;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
} // namespace

unsigned KovaMachineThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return std::clamp(n, 1u, 8u);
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
        m_generation.fetch_add(1);
    }
    m_wake.notify_all();
    for (auto& t : m_threads)
        t.join();
}

void KovaWorkers::Run(unsigned parts, Task task, void* context) {
    if (parts == 0)
        return;
    std::uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_parts = parts;
        m_next = 0;
        m_task = task;
        m_context = context;
        m_remaining.store(parts);
        generation = m_generation.fetch_add(1) + 1;
    }
    m_wake.notify_all();
    Work(generation);
    for (int spin = 0; m_remaining.load(std::memory_order_acquire) != 0; ++spin) {
        if (spin < kSpins) {
            Pause();
            continue;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_remaining.load() == 0; });
    }
    // Every part has been done; the mutex orders their writes before what follows.
    std::lock_guard<std::mutex> lock(m_mutex);
}

void KovaWorkers::Work(std::uint64_t generation) {
    for (;;) {
        Task task;
        void* context;
        unsigned part;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_generation.load() != generation || m_next >= m_parts)
                return;
            part = m_next++;
            task = m_task;
            context = m_context;
        }
        task(context, part);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_remaining.fetch_sub(1) == 1)
            m_done.notify_all();
    }
}

void KovaWorkers::Loop() {
    std::uint64_t seen = 0;
    for (;;) {
        for (int spin = 0; spin < kSpins && m_generation.load(std::memory_order_relaxed) == seen;
             ++spin)
            Pause();
        std::uint64_t generation;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || m_generation.load() != seen; });
            if (m_stop)
                return;
            generation = seen = m_generation.load();
        }
        Work(generation);
    }
}
