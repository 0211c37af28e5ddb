#include "codec/encoder_threads.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {
std::atomic<unsigned> g_limit{0};
} // namespace

unsigned EncoderThreads(unsigned most) {
    const unsigned limit = g_limit.load(std::memory_order_relaxed);
    // Asked once: the library reads it from a file each time, and encoders ask per frame.
    static const unsigned machine = std::max(std::thread::hardware_concurrency(), 1u);
    return std::clamp(std::min(machine, limit == 0 ? machine : limit), 1u, std::max(most, 1u));
}

void SetEncoderThreadLimit(unsigned threads) {
    g_limit.store(threads, std::memory_order_relaxed);
}
