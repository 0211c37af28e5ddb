#pragma once
// A 32-bit word that a thread sleeps on until another wakes it: the kernel's futex on
// Linux, the library's atomic wait elsewhere. The library's wait spins and gives up
// the processor a few times before it sleeps, and keeps its sleepers in one table
// that all words share, so that a wake takes a locked operation on a line that every
// thread touches: with hand-offs every few microseconds and a spin of the caller's
// own before it, that costs more than the work handed on.

#include <atomic>
#include <cstdint>
#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// Sleeps while word holds expected. May return without a wake (a signal, a wake meant
// for an earlier sleep): the caller looks again.
inline void SleepWhile(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
#if defined(__linux__)
    static_assert(sizeof(word) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free);
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected,
            nullptr, nullptr, 0);
#else
    word.wait(expected, std::memory_order_acquire);
#endif
}

// Wakes a thread that sleeps on word, if one does.
inline void WakeOne(std::atomic<std::uint32_t>& word) {
#if defined(__linux__)
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr,
            nullptr, 0);
#else
    word.notify_one();
#endif
}
