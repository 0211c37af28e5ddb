#pragma once
// How the XA encoder's threads pass work on: a counter that one thread moves on and
// one other waits for. A wait spins a moment, then sleeps; a move makes a system call
// only when its waiter sleeps. Each counter keeps its waiter's flag on its own line,
// which only the two threads touch: a flag shared by all the encoder's counters had
// every move wake someone as soon as any thread slept.

#include "codec/sleep_word.h"
#include "codec/spin_wait.h"

#include <atomic>
#include <cstdint>

template <class T> class alignas(64) XaHandoff {
public:
    T Load(std::memory_order order = std::memory_order_acquire) const {
        return m_value.load(order);
    }
    // While no other thread uses the counter.
    void Reset(T value) { m_value.store(value, std::memory_order_relaxed); }

    // The locked change also orders the look at the flag after it: a waiter raises the
    // flag before its last look at the counter, so one of the two always sees the other.
    void Add(T add) {
        m_value.fetch_add(add, std::memory_order_seq_cst);
        WakeWaiter();
    }
    void Or(T bits) {
        m_value.fetch_or(bits, std::memory_order_seq_cst);
        WakeWaiter();
    }

    // Spins while until() is false, for at most the calling thread's spin time (see
    // SpinWait); true when until() came true.
    template <class Until> static bool SpinFor(Until until) {
        thread_local SpinWait spin;
        return spin.Spin(until);
    }

    // Waits until the counter leaves old or also() holds. A group's work takes a few
    // microseconds, and the calls of a sound job come one after another, so a short
    // spin catches nearly every change; waking from a sleep would cost as much as the
    // group itself. also() reads what another thread moves with a seq_cst change
    // followed by WakeWaiter(), so that a sleep never misses it.
    template <class Also> void AwaitChange(T old, Also also) const {
        auto changed = [&] { return m_value.load(std::memory_order_seq_cst) != old || also(); };
        if (SpinFor(changed))
            return;
        for (;;) {
            m_sleeping.store(1, std::memory_order_seq_cst);
            if (changed())
                break;
            SleepWhile(m_sleeping, 1);
            if (changed())
                break;
        }
        m_sleeping.store(0, std::memory_order_relaxed);
    }
    void AwaitChange(T old) const {
        AwaitChange(old, [] { return false; });
    }

    // Wakes the waiter if it sleeps. The flag is lowered before the wake, so that a
    // waiter not yet asleep finds it lowered and does not sleep.
    void WakeWaiter() {
        if (m_sleeping.load(std::memory_order_seq_cst) != 0 &&
            m_sleeping.exchange(0, std::memory_order_seq_cst) != 0)
            WakeOne(m_sleeping);
    }

private:
    std::atomic<T> m_value{0};
    mutable std::atomic<std::uint32_t> m_sleeping{0}; // the waiter sleeps, or is about to
};
