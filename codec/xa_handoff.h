#pragma once
// How the XA encoder's threads pass work on: a counter that one thread moves on and
// one other waits for. A wait spins a moment (SpinWait), then naps, then sleeps until
// it is woken. A nap costs the mover nothing, where a wake costs it a system call,
// tens of microseconds when the processor woken has to be called back by a
// hypervisor; a thread that waits that long is the faster one, and finds a stretch of
// work at the end of its nap. A move makes the call only when its waiter sleeps, and
// only once the counter has come as far as the waiter asked. Each counter keeps its
// waiter's flag on its own line, which only the two threads touch: a flag shared by
// all the encoder's counters had every move wake someone as soon as any thread slept.

#include "codec/sleep_word.h"
#include "codec/spin_wait.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <type_traits>

// T is unsigned; the counters only grow (and wrap).
template <class T> class alignas(64) XaHandoff {
public:
    T Load(std::memory_order order = std::memory_order_acquire) const {
        return m_value.load(order);
    }
    // While no other thread uses the counter.
    void Reset(T value) { m_value.store(value, std::memory_order_relaxed); }

    // The locked change also orders the look at the flag after it: a waiter raises the
    // flag before its last look at the counter, so one of the two always sees the other.
    void Add(T add) { WakeIfReached(m_value.fetch_add(add, std::memory_order_seq_cst) + add); }
    void Or(T bits) { WakeIfReached(m_value.fetch_or(bits, std::memory_order_seq_cst) | bits); }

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
        if (!SpinFor(changed))
            Sleep(old + 1, changed);
    }
    void AwaitChange(T old) const {
        AwaitChange(old, [] { return false; });
    }

    // Waits, without a spin, until the counter reaches target: for a wait that is
    // known to be long.
    void AwaitReach(T target) const {
        Sleep(target, [&] { return Reached(m_value.load(std::memory_order_seq_cst), target); });
    }

    // Wakes the waiter if it sleeps, for an also() that another counter has made true.
    void WakeWaiter() { Wake(); }

private:
    static bool Reached(T value, T target) {
        return static_cast<std::make_signed_t<T>>(value - target) >= 0;
    }

    template <class Done> void Sleep(T wakeAt, Done done) const {
        for (int nap = 0; nap < kNaps; ++nap) {
            std::this_thread::sleep_for(kNap);
            if (done())
                return;
        }
        m_wakeAt.store(wakeAt, std::memory_order_relaxed);
        for (;;) {
            m_sleeping.store(1, std::memory_order_seq_cst);
            if (done())
                break;
            SleepWhile(m_sleeping, 1);
            if (done())
                break;
        }
        m_sleeping.store(0, std::memory_order_relaxed);
    }

    // A raised flag, seen, makes the m_wakeAt stored before it visible.
    void WakeIfReached(T now) {
        if (m_sleeping.load(std::memory_order_seq_cst) != 0 &&
            Reached(now, m_wakeAt.load(std::memory_order_relaxed)))
            Wake();
    }
    // The flag is lowered before the wake, so that a waiter not yet asleep finds it
    // lowered and does not sleep.
    void Wake() {
        if (m_sleeping.load(std::memory_order_seq_cst) != 0 &&
            m_sleeping.exchange(0, std::memory_order_seq_cst) != 0)
            WakeOne(m_sleeping);
    }

    // A millisecond or two of naps before a sleep that needs a wake.
    static constexpr std::chrono::microseconds kNap{50};
    static constexpr int kNaps = 20;

    std::atomic<T> m_value{0};
    mutable std::atomic<std::uint32_t> m_sleeping{0}; // the waiter sleeps, or is about to
    mutable std::atomic<T> m_wakeAt{0};               // where it asked to be woken
};
