/*
 * Splits a job into numbered parts and runs them on the calling thread and a fixed set of helpers.
 * Run cuts the job into batches, and RunBatch publishes each one through the claim word and then
 * the batch number that Loop watches. Caller and helpers both go through Work, where Claim gives
 * each part to one thread, and the last part finished releases the caller. The batch fields are
 * shared and unlocked, so Run must not be entered by two threads at once.
 */
#include "codec/kova_workers.h"

#include "codec/encoder_threads.h"
#include "codec/helper_step_aside.h"

#include <algorithm>
#include <bit>

unsigned KovaDefaultThreads() {
    return EncoderThreads(8);
}

KovaWorkers::KovaWorkers(unsigned helpers) {
    m_threads.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i)
        m_threads.emplace_back([this, i] { Loop(i + 1); });
}

KovaWorkers::~KovaWorkers() {
    {
        // Setting the flag under the mutex keeps a helper from checking it, missing the change and
        // then sleeping through the notify.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_stepAside.notify_all();
    for (auto& t : m_threads)
        t.join();
}

void KovaWorkers::Run(unsigned parts, Task task, void* context) {
    // With 70 parts the batches hold 32, 32 and 6; with 0 parts nothing runs.
    for (unsigned first = 0; first < parts; first += kBatchParts)
        RunBatch(first, std::min(parts - first, kBatchParts), task, context);
}

void KovaWorkers::RunBatch(unsigned first, unsigned parts, Task task, void* context) {
    // Every part of the last batch is done, so no thread reads these any more.
    m_task = task;
    // The claim word still shows the old batch with all bits set, so a late helper cannot win a
    // part and read half-written fields.
    m_context = context;
    m_first = first;
    m_remaining.store(parts);
    const std::uint32_t batch = m_batch.load(std::memory_order_relaxed) + 1;
    // Parts past the count are taken from the start.
    const std::uint32_t none = parts >= kBatchParts ? 0u : ~0u << parts;
    // With 5 parts, none is 0xFFFFFFE0, leaving bits 0 to 4 free. This store opens the batch to
    // claims, so the task and m_remaining must be set before it.
    m_claim.store(std::uint64_t{batch} << 32 | none);
    m_batch.store(batch);
    if (m_sleepers.load() > 0) {
        { std::lock_guard<std::mutex> lock(m_mutex); }
        m_wake.notify_all();
    }
    Work(batch, 0);
    if (!m_callerSpin.Spin([this] { return m_remaining.load() == 0; })) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_callerWaits = true;
        m_done.wait(lock, [this] { return m_remaining.load() == 0; });
        m_callerWaits = false;
    }
}

KovaWorkers::Claimed KovaWorkers::Claim(std::uint32_t batch, unsigned part) {
    const std::uint64_t bit = std::uint64_t{1} << part;
    std::uint64_t claim = m_claim.load();
    for (;;) {
        if (static_cast<std::uint32_t>(claim >> 32) != batch)
            return Claimed::kBatchOver;
        if (claim & bit)
            return Claimed::kTaken;
        if (m_claim.compare_exchange_weak(claim, claim | bit))
            return Claimed::kYours;
    }
}

void KovaWorkers::Work(std::uint32_t batch, unsigned self) {
    // A claim that succeeds means the batch is unfinished, so its task still stands.
    auto run = [this](unsigned part) {
        m_task(m_context, m_first + part);
        // fetch_sub returns the count before the subtraction, so 1 marks the last part.
        if (m_remaining.fetch_sub(1) == 1 && m_callerWaits.load()) {
            { std::lock_guard<std::mutex> lock(m_mutex); }
            m_done.notify_all();
        }
    };
    // The thread's own parts first, then any that are left.
    const unsigned threads = Threads();
    // With 4 threads, thread 1 tries parts 1, 5, 9 and so on up to 29.
    for (unsigned part = self; part < kBatchParts; part += threads) {
        const Claimed c = Claim(batch, part);
        if (c == Claimed::kBatchOver)
            return;
        if (c == Claimed::kYours)
            run(part);
    }
    for (;;) {
        const std::uint64_t claim = m_claim.load();
        const auto free = ~static_cast<std::uint32_t>(claim);
        if (static_cast<std::uint32_t>(claim >> 32) != batch || free == 0)
            return;
        const auto part = static_cast<unsigned>(std::countr_zero(free));
        if (Claim(batch, part) == Claimed::kYours)
            run(part);
    }
}

void KovaWorkers::Loop(unsigned self) {
    std::uint32_t seen = 0;
    SpinWait spin;
    HelperStepAside crowding;
    for (;;) {
        if (!spin.Spin([&] { return m_batch.load() != seen || m_stop.load(); })) {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_sleepers;
            m_wake.wait(lock, [&] { return m_stop.load() || m_batch.load() != seen; });
            --m_sleepers;
        }
        if (m_stop.load())
            return;
        // A helper that was late may skip whole batches here, as it takes only the newest number.
        seen = m_batch.load();
        crowding.Started();
        Work(seen, self);
        crowding.Ended();
        // Parts not claimed are taken by the others, the caller among them.
        if (crowding.Crowded()) {
            std::unique_lock<std::mutex> lock(m_mutex);
            crowding.StepAside(m_stepAside, lock, [this] { return m_stop.load(); });
        }
    }
}
