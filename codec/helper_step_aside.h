#pragma once
// When a helper thread should leave work to the others for a while. A helper that is
// kept from a processor while it works, because the machine has more running threads
// than processors, holds up whoever waits for its result, and every frame it takes
// costs the machine more than its encode (searches run again, caches refilled). It
// measures that from the share of each piece of work's wall time it really ran (its
// CPU time over the wall time): while that share stays low it steps aside for a
// pause that doubles as long as the machine stays busy, and takes work again at once
// when it gets a processor to itself.

#include <algorithm>
#include <chrono>
#include <ctime>

class HelperStepAside {
public:
    using Duration = std::chrono::nanoseconds;

    // The calling thread's CPU time.
    static Duration ThreadCpuTime() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    }

    // A piece of work ran for cpu of its wall time. Pieces shorter than kShortest say
    // too little (a single wake-up moves them) and are left out.
    void Record(Duration cpu, Duration wall) {
        if (wall < kShortest)
            return;
        const double ran =
            std::min(1.0, static_cast<double>(cpu.count()) / static_cast<double>(wall.count()));
        // Two pieces in a row decide, so that one preemption on a quiet machine does not.
        m_share = (m_share + ran) / 2;
        m_pause = m_share >= kCrowdedShare ? Duration::zero()
                                           : std::clamp(m_pause * 2, kFirstPause, kLongestPause);
    }

    // How long to leave work to the others now; zero to go on.
    Duration Pause() const { return m_pause; }

    static constexpr Duration kShortest = std::chrono::microseconds(50);
    static constexpr double kCrowdedShare = 0.5;
    static constexpr Duration kFirstPause = std::chrono::milliseconds(1);
    static constexpr Duration kLongestPause = std::chrono::milliseconds(32);

private:
    double m_share = 1;
    Duration m_pause = Duration::zero();
};
