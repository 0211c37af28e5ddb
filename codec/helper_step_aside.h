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
// Helpers whose caller takes the work that no helper has started (frames ahead, the
// parts of a frame) only cost it while preempted inside a piece: they measure the
// pieces' CPU time over their wall time (Started, Ended). Threads of a pipeline, each
// waiting for the one before, lose every wake-up's wait as well: they read the
// kernel's counts of the time each thread ran and waited to run (Sample).

#include "codec/encoder_threads.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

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

    // The time the calling thread has run and has waited to run since it started;
    // false where the kernel does not tell.
    static bool ThreadRunAndWait(Duration& ran, Duration& waited) {
        thread_local const SchedStat stat;
        return stat.Read(ran, waited);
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

    // A point in the run of a pipeline's thread, which may have slept since the last:
    // the kernel's counts tell what it ran and waited since then; where they are not
    // kept, nothing is decided.
    void Sample() {
        if (const auto test = g_shareForTests.load(std::memory_order_relaxed)) {
            Decide(test());
            return;
        }
        if (!m_counted)
            return;
        // Reading the counts costs a few microseconds: not after every short piece.
        const auto now = Clock::now();
        if (now - m_lastRead < kMeasureEvery)
            return;
        m_lastRead = now;
        Duration ran{}, waited{};
        if (!ThreadRunAndWait(ran, waited)) {
            m_counted = false;
            return;
        }
        if (m_ran != Duration::zero() || m_waited != Duration::zero())
            Record(ran - m_ran, ran - m_ran + waited - m_waited);
        m_ran = ran;
        m_waited = waited;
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

    // The thread's own /proc/thread-self/schedstat: run time, wait time, turns.
    class SchedStat {
    public:
        SchedStat() : m_fd(open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
        ~SchedStat() {
            if (m_fd >= 0)
                close(m_fd);
        }
        SchedStat(const SchedStat&) = delete;
        SchedStat& operator=(const SchedStat&) = delete;

        bool Read(Duration& ran, Duration& waited) const {
            char text[96];
            const ssize_t n = m_fd < 0 ? -1 : pread(m_fd, text, sizeof text, 0);
            if (n <= 0)
                return false;
            const char* end = text + n;
            long long run = 0, wait = 0;
            auto r = std::from_chars(text, end, run);
            if (r.ec != std::errc{} || r.ptr == end || *r.ptr != ' ')
                return false;
            r = std::from_chars(r.ptr + 1, end, wait);
            if (r.ec != std::errc{})
                return false;
            ran = Duration(run);
            waited = Duration(wait);
            return true;
        }

    private:
        int m_fd;
    };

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

    bool m_counted = true; // the kernel's counts can be read
    Clock::time_point m_lastRead{};
    Duration m_ran{}, m_waited{}; // the counts at the last read
    bool m_measuring = false;     // the piece under way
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
