#pragma once
// How the XA encoder's threads pass work on: counters that one thread moves on and
// another waits for. A wait spins a moment, then sleeps; a move wakes a sleeper
// only when some thread of the encoder sleeps. The library's wake call takes a
// locked operation on a line that every counter of the encoder shares, which with
// a group handed on every microsecond cost more than the hand-off itself.

#include "codec/spin_wait.h"

#include <atomic>
#include <cstdint>

class XaHandoff {
public:
    // Adds to a counter only this thread moves. The locked add also orders the
    // check for sleepers after it: a waiter counts itself in before its last look
    // at the counter, so one of the two always sees the other.
    template <class T> void Move(std::atomic<T>& value, T add) {
        value.fetch_add(add, std::memory_order_seq_cst);
        if (m_sleepers.load(std::memory_order_seq_cst) != 0)
            value.notify_one();
    }

    // Spins while until() is false, for at most the calling thread's spin time (see
    // SpinWait); true when until() came true.
    template <class Until> static bool SpinFor(Until until) {
        thread_local SpinWait spin;
        return spin.Spin(until);
    }

    // Waits until value leaves old, or while spinning until also() holds, which must
    // mean that value is about to leave old. A group's work takes a few microseconds,
    // and the calls of a sound job come one after another, so a short spin catches
    // nearly every change; waking from a sleep would cost as much as the group itself.
    template <class T, class Also> void AwaitChange(const std::atomic<T>& value, T old, Also also) {
        if (SpinFor([&] { return value.load(std::memory_order_acquire) != old || also(); }))
            return;
        m_sleepers.fetch_add(1, std::memory_order_seq_cst);
        if (value.load(std::memory_order_seq_cst) == old)
            value.wait(old, std::memory_order_acquire);
        m_sleepers.fetch_sub(1, std::memory_order_release);
    }

    template <class T> void AwaitChange(const std::atomic<T>& value, T old) {
        AwaitChange(value, old, [] { return false; });
    }

private:
    std::atomic<std::uint32_t> m_sleepers{0};
};
