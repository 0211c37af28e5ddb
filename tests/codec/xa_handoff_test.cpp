// The XA threads' counters: a waiter returns only once the counter has come as far as
// it asked, a move between the waiter's last look and its sleep is never lost, and a
// wake for another counter's news reaches a sleeper.
#include "codec/xa_handoff.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Two threads hand a turn back and forth many times, each sleeping as often as not: a
// lost wake would hang the test.
TEST(XaHandoff, TurnsHandedBackAndForthAreNeverLost) {
    XaHandoff<std::uint32_t> ping, pong;
    constexpr std::uint32_t kTurns = 5000;
    std::thread other([&] {
        for (std::uint32_t turn = 0; turn < kTurns; ++turn) {
            ping.AwaitChange(turn);
            pong.Add(1);
        }
    });
    for (std::uint32_t turn = 0; turn < kTurns; ++turn) {
        ping.Add(1);
        pong.AwaitChange(turn);
        if (turn % 250 == 0)
            std::this_thread::sleep_for(2ms); // the other side falls asleep now and then
    }
    other.join();
    EXPECT_EQ(ping.Load(), kTurns);
    EXPECT_EQ(pong.Load(), kTurns);
}

// A waiter that asks for a target wakes only once the counter reaches it, counted on
// through the counter's wrap.
TEST(XaHandoff, AReachWaitReturnsOnlyAtItsTarget) {
    for (const std::uint32_t start : {0u, UINT32_MAX - 40}) {
        XaHandoff<std::uint32_t> count;
        count.Reset(start);
        const std::uint32_t target = start + 64;
        std::atomic<std::uint32_t> seen{0};
        std::thread waiter([&] {
            count.AwaitReach(target);
            seen = count.Load();
        });
        for (int step = 0; step < 64; ++step) {
            count.Add(1);
            if (step % 16 == 0)
                std::this_thread::sleep_for(3ms); // long enough for the waiter to sleep
        }
        waiter.join();
        EXPECT_EQ(seen.load(), target) << start; // nothing moves the counter past it
    }
}

// The waiter sleeps on one counter while what it also waits for comes from another
// thread, which wakes it without moving the counter.
TEST(XaHandoff, AWakeForOtherNewsEndsAWaitOnAnUnmovedCounter) {
    XaHandoff<std::uint64_t> ready;
    std::atomic<bool> news{false};
    std::thread waiter(
        [&] { ready.AwaitChange(0, [&] { return news.load(std::memory_order_seq_cst); }); });
    std::this_thread::sleep_for(20ms); // past the naps: the waiter sleeps for good
    news.store(true, std::memory_order_seq_cst);
    ready.WakeWaiter();
    waiter.join();
    EXPECT_EQ(ready.Load(), 0u);
}

} // namespace
