#pragma once
// When a helper thread should leave work to the others for a while. A helper that is
// kept from a processor, because the machine has more running threads than
// processors, holds up whoever waits for its result, and every piece it takes costs
// the machine more than the caller's own thread would spend on it (hand-offs and
// wake-ups, searches run again, caches refilled). It measures that from the share of
// the time it wanted a processor that it really ran: while that share stays low it
// steps aside for a pause that doubles as long as the machine stays busy, and takes
// work again at once when it gets a processor to itself. A helper on a machine where
// threads wait for a processor only takes one from another thread, which does the
// same work for less (caches of its own, nothing handed over): such a machine counts
// as crowded too, and a helper whose pause ends on it stays aside for another, longer
// pause without trying.
//
// The share is measured inside the pieces of work (CPU time over wall time): a helper
// whose caller takes the work that no helper has started (frames ahead, the parts of a
// frame) only costs it while preempted inside a piece. A thread that waits for others
// between its pieces cannot tell its share that way; it only looks at the machine
// (Look).

#include "codec/encoder_threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>

class HelperStepAside {
public:
    using Duration = std::chrono::nanoseconds;
    using IdleCount = int (*)();

    // idleCpus: the machine's idle processors, below 0 while threads wait for one.
    explicit HelperStepAside(IdleCount idleCpus = IdleCpus) : m_idleCpus(idleCpus) {}

    // The calling thread's CPU time.
    static Duration ThreadCpuTime() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    }

    // Around a piece of work the helper does without waiting for other threads. The
    // clocks cost a little: a piece is measured only kMeasureEvery after the last.
    void Started() {
        const auto now = Clock::now();
        m_measuring = now - m_lastMeasured >= kMeasureEvery;
        if (!m_measuring)
            return;
        m_pieceWall = now;
        m_pieceCpu = ThreadCpuTime();
    }
    void Ended() {
        if (const auto test = g_shareForTests.load(std::memory_order_relaxed)) {
            Decide(test());
            return;
        }
        if (!m_measuring)
            return;
        const auto now = Clock::now();
        m_lastMeasured = now;
        Record(ThreadCpuTime() - m_pieceCpu, now - m_pieceWall);
    }

    // A point in the run of a thread that waits for others, whose share says nothing:
    // once a window after the last look, only the machine is looked at.
    void Look() {
        if (const auto test = g_shareForTests.load(std::memory_order_relaxed)) {
            Decide(test());
            return;
        }
        const auto now = Clock::now();
        if (now - m_lastLook < kWindow)
            return;
        m_lastLook = now;
        Decide(1.0);
    }

    // The thread ran for `ran` of `wanted`, the time it wanted a processor. Shares are
    // taken over windows of at least kWindow, since a scheduler's turns come every few
    // milliseconds: a shorter window would mostly miss them.
    void Record(Duration ran, Duration wanted) {
        m_windowRan += ran;
        m_windowWanted += wanted;
        if (m_windowWanted < kWindow)
            return;
        Decide(static_cast<double>(m_windowRan.count()) /
               static_cast<double>(m_windowWanted.count()));
        m_windowRan = m_windowWanted = Duration::zero();
    }

    // How long to leave work to the others now; zero to go on.
    Duration Pause() const { return m_pause; }
    // At the end of a pause: true to take work again, false to wait for Pause() more.
    bool MayResume() {
        if (g_shareForTests.load(std::memory_order_relaxed) || m_idleCpus() >= 0)
            return true;
        m_pause = std::clamp(m_pause * 2, kFirstPause, kLongestPause);
        return false;
    }
    bool Crowded() const { return m_pause > Duration::zero(); }
    // Steps aside while crowded: waits on `wake` (with `lock` held on its mutex) until
    // stop() holds or a pause ends on a machine with an idle processor.
    template <class Stop>
    void StepAside(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, Stop stop) {
        while (Crowded() && !wake.wait_for(lock, m_pause, stop) && !MayResume()) {
        }
    }
    // In the last window the thread got nearly all the time it asked for, on a machine
    // with a processor to spare: threads that cost more to start than a helper's
    // return (a whole pipeline) start only then.
    bool RunsFreely() const { return m_share >= kFreeShare && !m_busy; }
    // How many times the share has been looked at so far.
    unsigned Decisions() const { return m_decisions; }

    // Makes every later piece decide at once from the share source() gives, in place
    // of the thread's own; null restores the measure. For tests that have helpers step
    // aside in the middle of a job.
    using ShareSource = double (*)();
    static void SetShareForTests(ShareSource source) { g_shareForTests.store(source); }
    static bool Testing() { return g_shareForTests.load(std::memory_order_relaxed) != nullptr; }

    static constexpr Duration kWindow = std::chrono::milliseconds(2);
    static constexpr Duration kMeasureEvery = std::chrono::microseconds(250);
    // Below this share the helper's threads would be better left to other work: a
    // processor of its own gives it nearly all of its time, and one shared with a
    // second running thread half of it.
    static constexpr double kCrowdedShare = 0.75;
    static constexpr double kFreeShare = 0.9;
    static constexpr Duration kFirstPause = std::chrono::milliseconds(1);
    static constexpr Duration kLongestPause = std::chrono::milliseconds(32);

private:
    using Clock = std::chrono::steady_clock;

    void Decide(double ran) {
        // Two windows in a row decide, so that one burst of other work on a quiet machine
        // does not.
        ++m_decisions;
        const bool busy = ran < kCrowdedShare ||
                          (!g_shareForTests.load(std::memory_order_relaxed) && m_idleCpus() < 0);
        const bool crowded = busy && m_busy;
        m_busy = busy;
        m_share = std::min(ran, 1.0);
        m_pause = crowded ? std::clamp(m_pause * 2, kFirstPause, kLongestPause) : Duration::zero();
    }

    static inline std::atomic<ShareSource> g_shareForTests{nullptr};

    Clock::time_point m_lastLook{};
    bool m_measuring = false; // the piece under way
    Clock::time_point m_lastMeasured{};
    Clock::time_point m_pieceWall{};
    Duration m_pieceCpu{};
    Duration m_windowRan{}, m_windowWanted{};
    IdleCount m_idleCpus;
    double m_share = 1;  // of the last window
    bool m_busy = false; // the last window was short of a processor, or the machine
    unsigned m_decisions = 0;
    Duration m_pause = Duration::zero();
};
