#include "codec/resampler.h"

#include "codec/xa_format.h"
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
    std::fill(std::begin(m_ring), std::end(m_ring), std::int16_t{0});
    m_newest = kCells - 1;
}

void CResampler::SetInput(const std::int16_t* block, std::uint16_t n) {
    m_cursor = block;
    m_end = block ? block + n : block;
}

std::int64_t CResampler::LoadSamples(std::int64_t n) {
    while (n > 0 && m_cursor != m_end) {
        m_newest = (m_newest + 1) % kCells;
        m_ring[m_newest] = *m_cursor++;
        --n;
    }
    return n;
}

std::int16_t CResampler::FilterAt(int phase) const {
    const double* k = ResampleKernel.data() + phase;
    double sum = 0.0;
    int cell = m_newest;
    for (int tap = 0; tap < kResampleTaps; ++tap) {
        sum = sum + m_ring[cell] * k[tap * kResamplePhases];
        cell = (cell + kCells - 1) % kCells;
    }
    return static_cast<std::int16_t>(XaTruncate(sum, -32768.0, 32767.0));
}

int CResampler::NextOutput(std::int16_t& out) {
    m_pending = LoadSamples(m_pending);
    if (m_pending != 0)
        return -1; // the next block supplies the rest
    const auto phase = static_cast<int>(XaTruncate(
        (m_position - static_cast<double>(m_ip)) * kResamplePhases, 0.0, kResamplePhases - 1));
    out = FilterAt(phase);
    m_position = NextRate() * m_step + m_position;
    const std::int64_t oldIp = m_ip;
    m_ip = XaTruncate(m_position, -kPositionLimit, kPositionLimit);
    m_pending = m_ip - oldIp;
    return 0;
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
    std::uint16_t count = 0;
    std::int16_t sample = 0;
    while (NextOutput(sample) == 0) {
        if (count == max) {
            *produced = count; // the sample just computed is lost
            return 0;
        }
        out[count++] = sample;
    }
    *produced = count;
    return 1;
}
