#include "codec/xa_channel.h"

#include "codec/xa_lanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

const XaFilter XaFilterTable[kXaFilterCount] = {
    {0.0, 0.0},
    {-0.9375, 0.0},
    {-1.796875, 0.8125},
    {-1.53125, 0.859375},
};
const double XaFilterWeights[kXaFilterCount] = {1.0, 1.0, 1.0, 1.0};
const double XaRangeScales[kXaFilterCount] = {1.0, 1.0, 1.0, 1.0};

namespace {
constexpr double kClampHigh = 30719.0; // one short of 30720: the ranges are asymmetric
constexpr double kClampLow = -30720.0;
constexpr double kSilencePeak = 7.0; // at or below this filter 0 is taken at once

// The quantiser of one channel over one unit, its state held in locals.
struct QuantizerLane {
    QuantizerLane(int filter, int range, double e1In, double e2In, const double* residualIn,
                  std::uint16_t* codesIn)
        : e1(e1In), e2(e2In), residual(residualIn), codes(codesIn) {
        filter = std::clamp(filter, 0, kXaFilterCount - 1);
        shift = std::clamp(range, 0, kXaMaxRange);
        c1 = XaFeedbackTable[filter].a1;
        c2 = XaFeedbackTable[filter].a2;
        scale = static_cast<double>(1 << shift);
    }

    void Step(int i) {
        constexpr double kLimit = 1073741824.0; // beyond +-2^30 all clamps to one code
        const double d = (c1 * e1 + c2 * e2) + residual[i];
        const double scaled = d * scale;
        // Range-checked by a branch rather than by clamping, which would lengthen
        // the chain from sample to sample; the far side is never taken in practice.
        std::int32_t t;
        if (std::fabs(scaled) < kLimit) [[likely]]
            t = static_cast<std::int32_t>(scaled);
        else
            t = scaled > 0 ? static_cast<std::int32_t>(kLimit)
                           : -static_cast<std::int32_t>(kLimit); // NaN too
        std::int32_t q = (t + 2048) & ~0xFFF;
        q = std::min(std::max(q, -32768), 32767);
        codes[i] = static_cast<std::uint16_t>(q);
        e2 = e1;
        e1 = static_cast<double>(q >> shift) - d; // the clamped value is fed back
    }

    double c1, c2, scale;
    int shift;
    double e1, e2; // the last two quantisation errors
    const double* residual;
    std::uint16_t* codes;
};
} // namespace

void CXaChannel::EncodeUnit(Samples in, Codes codes, std::int16_t& filter, std::int16_t& range) {
    double history[kHistorySamples];
    double residual[kXaUnitSamples];
    PreFilterInto(in, history + 2);
    ChooseFromHistory(history, residual, filter, range);
    QuantizeUnit(residual, codes, filter, range);
}

void CXaChannel::PreFilter(Samples in, Values x) {
    PreFilterInto(in, x.data());
}

void CXaChannel::PreFilterInto(Samples in, double* x) {
    // Whole numbers: clamping them by the vector unit's minimum and maximum is exact.
    SamplesToDoubles(in.data(), kXaUnitSamples, x);
    const Lanes high = {kClampHigh, kClampHigh};
    const Lanes low = {kClampLow, kClampLow};
    for (int i = 0; i < kXaUnitSamples; i += 2)
        StoreLanes(x + i, MaxLanes(low, MinLanes(high, LoadLanes(x + i))));
}

void CXaChannel::ChooseFilter(ConstValues x, Values residual, std::int16_t& filter,
                              std::int16_t& range) {
    double history[kHistorySamples];
    std::copy(x.begin(), x.end(), history + 2);
    ChooseFromHistory(history, residual.data(), filter, range);
}

void CXaChannel::ChooseFromHistory(double* history, double* residual, std::int16_t& filter,
                                   std::int16_t& range) {
    // The input stands behind its two-sample history: residual i of a filter reads
    // history[i + 1] (s1) and history[i] (s2). The residuals of a filter do not
    // depend on each other, so they are computed two at a time; every lane
    // computes (a1 * s1 + a2 * s2) + x exactly as a scalar would.
    history[0] = m_s2;
    history[1] = m_s1;
    const double* x = history + 2;

    // Filter 0 predicts nothing: its residual is the input itself.
    Lanes peak = {0.0, 0.0};
#pragma GCC unroll 14
    for (int i = 0; i < kXaUnitSamples; i += 2)
        peak = MaxLanes(peak, AbsLanes(LoadLanes(x + i)));
    double peaks[kXaFilterCount] = {std::max(peak[0], peak[1])};

    double errors[kXaFilterCount][kXaUnitSamples];
    // A small filter-0 peak takes filter 0 without looking at the others.
    const int tried = peaks[0] <= kSilencePeak ? 1 : kXaFilterCount;
    for (int f = 1; f < tried; ++f) {
        const Lanes a1 = {XaFilterTable[f].a1, XaFilterTable[f].a1};
        const Lanes a2 = {XaFilterTable[f].a2, XaFilterTable[f].a2};
        peak = Lanes{0.0, 0.0};
#pragma GCC unroll 14
        for (int i = 0; i < kXaUnitSamples; i += 2) {
            const Lanes e = (a1 * LoadLanes(history + i + 1) + a2 * LoadLanes(history + i)) +
                            LoadLanes(history + i + 2);
            std::memcpy(&errors[f][i], &e, sizeof e);
            peak = MaxLanes(peak, AbsLanes(e));
        }
        peaks[f] = std::max(peak[0], peak[1]);
    }

    double best = std::numeric_limits<double>::infinity();
    int chosen = 0;
    for (int f = 0; f < tried; ++f) {
        const double weighted = XaFilterWeights[f] * peaks[f];
        if (weighted < best) { // strictly: on equal peaks the lower filter stays
            best = weighted;
            chosen = f;
        }
    }
    // The predictor runs on the input, whichever filter codes the unit.
    m_s1 = x[kXaUnitSamples - 1];
    m_s2 = x[kXaUnitSamples - 2];
    const double* source = chosen == 0 ? x : errors[chosen];
    std::copy_n(source, kXaUnitSamples, residual);
    filter = static_cast<std::int16_t>(chosen);
    range = RangeOfPeak(peaks[chosen], chosen);
}

std::int16_t CXaChannel::RangeOfPeak(double peak, int filter) {
    const auto v = static_cast<int>(XaTruncate(XaRangeScales[filter] * peak, -32768.0, 32767.0));
    int r = 0;
    int mask = 0x4000;
    while (r < kXaMaxRange) {
        if (mask & (v + (mask >> 3)))
            break;
        ++r;
        mask >>= 1;
    }
    return static_cast<std::int16_t>(r);
}

void CXaChannel::QuantizeUnit(ConstValues residual, Codes codes, std::int16_t filter,
                              std::int16_t range) {
    QuantizerLane lane(filter, range, m_e1, m_e2, residual.data(), codes.data());
    for (int i = 0; i < kXaUnitSamples; ++i)
        lane.Step(i);
    m_e1 = lane.e1;
    m_e2 = lane.e2;
}

void CXaChannel::EncodeUnitPair(CXaChannel& left, CXaChannel& right, Samples inLeft,
                                Samples inRight, Codes codesLeft, Codes codesRight,
                                std::int16_t (&filter)[2], std::int16_t (&range)[2]) {
    double history[kHistorySamples];
    double residual[2][kXaUnitSamples];
    PreFilterInto(inLeft, history + 2);
    left.ChooseFromHistory(history, residual[0], filter[0], range[0]);
    PreFilterInto(inRight, history + 2);
    right.ChooseFromHistory(history, residual[1], filter[1], range[1]);
    // Each sample's quantisation waits for the one before it; running the two
    // channels interleaved keeps the processor busy meanwhile. Each lane computes
    // exactly what it would alone.
    QuantizerLane a(filter[0], range[0], left.m_e1, left.m_e2, residual[0], codesLeft.data());
    QuantizerLane b(filter[1], range[1], right.m_e1, right.m_e2, residual[1], codesRight.data());
    for (int i = 0; i < kXaUnitSamples; ++i) {
        a.Step(i);
        b.Step(i);
    }
    left.m_e1 = a.e1;
    left.m_e2 = a.e2;
    right.m_e1 = b.e1;
    right.m_e2 = b.e2;
}
