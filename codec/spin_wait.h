#pragma once
// How the encoders' threads wait for each other: spin a moment, then sleep. A hand-off
// between running threads comes within microseconds and waking from a sleep costs
// about as much, so a short spin pays while the threads have processors of their own.
// On a busy machine the thread waited for may not be running at all, and every spin
// then takes a processor that a working thread needs: a spin that ends without its
// event halves the next one's length, and one that catches its event lets the next
// spin longer again, so that a waiter that keeps missing soon goes straight to sleep.

#include <algorithm>
#include <chrono>
#include <thread>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

class SpinWait {
public:
    static void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#else
        std::this_thread::yield();
#endif
    }

    // Spins while until() is false, at most for the current spin time; true when until()
    // came true. The caller sleeps on false.
    template <class Until> bool Spin(Until until) {
        using Clock = std::chrono::steady_clock;
        if (until())
            return true;
        const auto start = Clock::now();
        const auto end = start + m_spin;
        for (;;) {
            for (int i = 0; i < 32; ++i) {
                if (until()) {
                    m_spin = std::min(m_spin * 2, kLongest);
                    return true;
                }
                CpuRelax();
            }
            if (Clock::now() > end) {
                m_spin = std::max(m_spin / 2, kShortest);
                return false;
            }
        }
    }

    std::chrono::nanoseconds SpinTime() const {
        return m_spin;
    }

    static constexpr std::chrono::nanoseconds kLongest = std::chrono::microseconds(20);
    static constexpr std::chrono::nanoseconds kShortest = std::chrono::nanoseconds(500);

private:
    std::chrono::nanoseconds m_spin = kLongest;
};
