#include "codec/resampler.h"

#include "codec/xa_format.h"
#include "codec/xa_lanes.h"
#include "codec/xa_resample_kernel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>

namespace {
// Samples pushed before the first output: half the taps and one more.
constexpr std::uint16_t kPreloadSamples = kResampleTaps / 2 + 1;
// Positions stay far below this; it only keeps the conversion defined.
constexpr double kPositionLimit = 4.0e18;
// Input samples copied behind the delay line at a time.
constexpr std::ptrdiff_t kWindowSamples = 256;

// One output: the four samples ending at the newest, weighted by the phase's taps
// (tap 0 on the newest) and summed in that order. The magnitudes of a phase's taps
// sum to less than 1 (the kernel asserts it), so the sum stays within 16 bits.
inline std::int16_t FilterAt(const double* newest, int phase) {
    const double* k = ResampleKernel.data() + phase;
    static_assert(kResampleTaps == 4);
    // Starting from the first product rather than from 0.0 + it changes no result.
    double sum = newest[0] * k[0];
    sum = sum + newest[-1] * k[kResamplePhases];
    sum = sum + newest[-2] * k[2 * kResamplePhases];
    sum = sum + newest[-3] * k[3 * kResamplePhases];
    return static_cast<std::int16_t>(static_cast<int>(sum));
}

// FilterAt on a left-right pair side by side (newest points at the pair), each
// lane computing exactly what FilterAt does.
inline Lanes FilterPairAt(const double* newest, int phase) {
    const double* k = ResampleKernel.data() + phase;
    auto tap = [k](int t) { return Lanes{k[t * kResamplePhases], k[t * kResamplePhases]}; };
    Lanes sum = LoadLanes(newest) * tap(0);
    sum = sum + LoadLanes(newest - 2) * tap(1);
    sum = sum + LoadLanes(newest - 4) * tap(2);
    sum = sum + LoadLanes(newest - 6) * tap(3);
    return sum;
}

} // namespace

CResampler::CResampler(double inputRate, double outputRate)
    : m_preload(kPreloadSamples), m_inputRate(inputRate), m_outputRate(outputRate) {
    Setup(inputRate / outputRate, 0.0, 0.0, 2, 0);
}

int CResampler::Setup(double step, double startOffset, double depth, int tableLength, int hold) {
    m_step = step;
    // A step that is not a positive number would never advance (or never stop).
    m_stepValid = std::isfinite(step) && step > 0.0;
    double p = kResampleTaps / 2 + startOffset + 1;
    BuildVtbl(depth, tableLength, hold);
    int steps = 0;
    if (m_stepValid && std::isfinite(p)) {
        while (p < 0 && steps < INT_MAX) {
            p = p + step;
            ++steps;
        }
    }
    ResetDelayLine();
    m_position = std::isfinite(p) ? p - std::trunc(p) : 0.0;
    m_ip = 0;
    m_pending = 0;
    return steps;
}

void CResampler::BuildVtbl(double depth, int length, int hold) {
    m_vtbl.reset();
    m_vtblLength = 0;
    m_vtblCursor = 0;
    m_unitRates = true; // until a table says otherwise
    m_hold = hold;
    if (length <= 0)
        return;
    m_vtbl.reset(new (std::nothrow) double[static_cast<std::size_t>(length)]);
    if (!m_vtbl) {
        std::fputs("Cannot allocate memory for vtbl", stderr);
        return;
    }
    m_vtblLength = length;
    const double delta = 6.2831853 / length;
    double sum = 0.0;
    for (int i = 0; i < length; ++i)
        m_vtbl[i] = std::pow(2.0, depth * std::sin(i * delta));
    for (int i = 0; i < length; ++i)
        sum = sum + m_vtbl[i];
    const double scale = length / sum;
    for (int i = 0; i < length; ++i)
        m_vtbl[i] = m_vtbl[i] * scale;
    m_vtblCursor = length - 1; // the first factor taken is entry 0
    m_unitRates =
        std::all_of(m_vtbl.get(), m_vtbl.get() + length, [](double v) { return v == 1.0; });
}

double CResampler::NextRate() {
    if (m_hold > 0) {
        --m_hold;
        return 1.0;
    }
    if (!m_vtbl) // no table: the rate is left unmodulated
        return 1.0;
    m_vtblCursor = m_vtblCursor + 1 == m_vtblLength ? 0 : m_vtblCursor + 1;
    return m_vtbl[m_vtblCursor];
}

void CResampler::ResetDelayLine() {
    std::fill(std::begin(m_delay), std::end(m_delay), 0);
}

void CResampler::SetInput(const std::int16_t* block, std::uint16_t n) {
    m_cursor = block;
    m_end = block ? block + n : block;
}

std::int64_t CResampler::LoadSamples(std::int64_t n) {
    while (n > 0 && m_cursor != m_end) {
        std::copy(m_delay + 1, m_delay + kResampleTaps, m_delay); // the oldest drops out
        m_delay[kResampleTaps - 1] = *m_cursor++;
        --n;
    }
    return n;
}

template <bool kUnitRates, int kChannels, bool kInterleaved>
bool CResampler::RunWindows(CResampler* const* channel, const double* const* window,
                            std::int64_t last, std::int16_t* const* out, std::uint16_t& produced,
                            std::uint16_t max) {
    static_assert(!kInterleaved || kChannels == 2);
    // The running state in locals, so that the stores to out cannot make the
    // compiler reload it. Channels in step share it.
    CResampler& lead = *channel[0];
    double position = lead.m_position;
    std::int64_t ip = lead.m_ip;
    std::int64_t pending = lead.m_pending;
    std::uint16_t count = produced;
    const double step = lead.m_step;
    std::int64_t newest = kResampleTaps - 1;
    bool full = false;
    for (;;) {
        const std::int64_t need = newest + pending;
        if (need > last) { // the next stretch supplies the rest
            pending = need - last;
            newest = last;
            break;
        }
        newest = need;
        // 0 <= position - ip < 1; the mask only keeps the index inside the table.
        const int phase = static_cast<int>((position - static_cast<double>(ip)) * kResamplePhases) &
                          (kResamplePhases - 1);
        std::int16_t sample[kChannels];
        if constexpr (kInterleaved) {
            const Lanes sum = FilterPairAt(window[0] + 2 * newest, phase);
            for (int c = 0; c < 2; ++c)
                sample[c] = static_cast<std::int16_t>(static_cast<int>(sum[c]));
        } else {
#pragma GCC unroll 2
            for (int c = 0; c < kChannels; ++c)
                sample[c] = FilterAt(window[c] + newest, phase);
        }
        // A factor of exactly 1.0 leaves the step as it is: no need to multiply.
        position = (kUnitRates ? step : lead.NextRate() * step) + position;
        if (position >= kPositionLimit) [[unlikely]]
            position = kPositionLimit; // unreachable; keeps the conversions defined
        const auto next = static_cast<std::int64_t>(position);
        pending = next - ip;
        ip = next;
        if (count == max) { // out is full: this sample and the rest of the block are lost
            full = true;
            break;
        }
#pragma GCC unroll 2
        for (int c = 0; c < kChannels; ++c)
            out[c][count] = sample[c];
        ++count;
    }
    for (int c = 0; c < kChannels; ++c) {
        CResampler& r = *channel[c];
        for (int t = 0; t < kResampleTaps; ++t) { // whole numbers of 16 bits: exact
            const std::int64_t i = newest - (kResampleTaps - 1) + t;
            r.m_delay[t] =
                static_cast<std::int16_t>(kInterleaved ? window[0][2 * i + c] : window[c][i]);
        }
        r.m_position = position;
        r.m_ip = ip;
        r.m_pending = pending;
    }
    produced = count;
    return full;
}

bool CResampler::InStep(const CResampler& left, const CResampler& right) {
    return left.m_inputRate != left.m_outputRate && left.m_stepValid && left.m_unitRates &&
           !left.m_preload && right.m_stepValid && right.m_unitRates && !right.m_preload &&
           left.m_step == right.m_step && left.m_position == right.m_position &&
           left.m_ip == right.m_ip && left.m_pending == right.m_pending;
}

int CResampler::ConvertInterleaved(CResampler& left, CResampler& right, const std::int16_t* pairs,
                                   std::uint16_t n, std::int16_t* outLeft, std::int16_t* outRight,
                                   std::uint16_t* produced, std::uint16_t max) {
    CResampler* channel[2] = {&left, &right};
    // Both delay lines, then the input as it comes, pair by pair.
    double window[2 * (kResampleTaps + kWindowSamples)];
    const double* windows[1] = {window};
    std::int16_t* out[2] = {outLeft, outRight};
    std::uint16_t count = 0;
    for (std::uint16_t done = 0;;) {
        const auto take = std::min<std::ptrdiff_t>(kWindowSamples, n - done);
        for (int t = 0; t < kResampleTaps; ++t) {
            window[2 * t] = left.m_delay[t];
            window[2 * t + 1] = right.m_delay[t];
        }
        SamplesToDoubles(pairs + 2 * done, 2 * take, window + 2 * kResampleTaps);
        done = static_cast<std::uint16_t>(done + take);
        const bool full =
            RunWindows<true, 2, true>(channel, windows, kResampleTaps - 1 + take, out, count, max);
        if (full || done == n) {
            *produced = count;
            return full ? 0 : 1;
        }
    }
}

int CResampler::ConvertPair(CResampler& left, CResampler& right, const std::int16_t* inLeft,
                            const std::int16_t* inRight, std::uint16_t n, std::int16_t* outLeft,
                            std::int16_t* outRight, std::uint16_t* produced, std::uint16_t max) {
    if (!InStep(left, right)) {
        std::uint16_t ignored = 0;
        const int result = left.Convert(inLeft, n, outLeft, produced, max);
        return right.Convert(inRight, n, outRight, &ignored, max) && result;
    }
    CResampler* channel[2] = {&left, &right};
    double windowLeft[kResampleTaps + kWindowSamples];
    double windowRight[kResampleTaps + kWindowSamples];
    const double* window[2] = {windowLeft, windowRight};
    std::int16_t* out[2] = {outLeft, outRight};
    std::uint16_t count = 0;
    for (std::uint16_t done = 0;;) {
        const auto take = std::min<std::ptrdiff_t>(kWindowSamples, n - done);
        std::copy(std::begin(left.m_delay), std::end(left.m_delay), windowLeft);
        std::copy(std::begin(right.m_delay), std::end(right.m_delay), windowRight);
        SamplesToDoubles(inLeft + done, take, windowLeft + kResampleTaps);
        SamplesToDoubles(inRight + done, take, windowRight + kResampleTaps);
        done = static_cast<std::uint16_t>(done + take);
        const bool full =
            RunWindows<true, 2>(channel, window, kResampleTaps - 1 + take, out, count, max);
        if (full || done == n) {
            *produced = count;
            return full ? 0 : 1;
        }
    }
}

int CResampler::Convert(const std::int16_t* in, std::uint16_t n, std::int16_t* out,
                        std::uint16_t* produced, std::uint16_t max) {
    *produced = 0;
    if (m_inputRate == m_outputRate) {
        if (n > max)
            return 0;
        std::copy_n(in, n, out);
        *produced = n;
        return 1;
    }
    if (!m_stepValid)
        return 0;
    SetInput(in, n);
    if (m_preload) {
        LoadSamples(m_preload);
        m_preload = 0;
    }
    // The delay line with the next stretch of input behind it, in one straight
    // array: the taps of an output are the four samples ending at its newest one.
    // Each sample becomes a double once here rather than once per output.
    double window[kResampleTaps + kWindowSamples];
    std::uint16_t count = 0;
    for (;;) {
        std::copy(std::begin(m_delay), std::end(m_delay), window);
        const auto take = std::min<std::ptrdiff_t>(kWindowSamples, m_end - m_cursor);
        SamplesToDoubles(m_cursor, take, window + kResampleTaps);
        m_cursor += take;
        const std::int64_t last = kResampleTaps - 1 + take;
        CResampler* self[1] = {this};
        const double* windows[1] = {window};
        std::int16_t* outs[1] = {out};
        const bool full = m_unitRates ? RunWindows<true, 1>(self, windows, last, outs, count, max)
                                      : RunWindows<false, 1>(self, windows, last, outs, count, max);
        if (full || m_cursor == m_end) {
            *produced = count;
            return full ? 0 : 1;
        }
    }
}
