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
    QuantizerLane() = default;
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

    double c1 = 0, c2 = 0, scale = 1;
    int shift = 0;
    double e1 = 0, e2 = 0; // the last two quantisation errors
    const double* residual = nullptr;
    std::uint16_t* codes = nullptr;
};
} // namespace

// The filter search of one unit, in steps that can be spread over other work: the
// input stands behind its two-sample history, so residual i of a filter reads
// history[i + 1] (s1) and history[i] (s2). The residuals of a filter do not depend
// on each other and are computed two at a time; every lane computes
// (a1 * s1 + a2 * s2) + x exactly as a scalar would. Filter 0 predicts nothing:
// its residual is the input itself.
struct CXaChannel::FilterSearch {
    double history[kHistorySamples];
    double errors[kXaFilterCount][kXaUnitSamples];
    Lanes peak[kXaFilterCount];

    void Begin(const CXaChannel& channel, Samples in) {
        PreFilterInto(in, history + 2);
        history[0] = channel.m_s2;
        history[1] = channel.m_s1;
        for (Lanes& p : peak)
            p = Lanes{0.0, 0.0};
    }

    // Samples i and i + 1 (i even) of every filter.
    void Step(int i) {
        peak[0] = MaxLanes(peak[0], AbsLanes(LoadLanes(history + i + 2)));
#pragma GCC unroll 3
        for (int f = 1; f < kXaFilterCount; ++f) {
            const Lanes a1 = {XaFilterTable[f].a1, XaFilterTable[f].a1};
            const Lanes a2 = {XaFilterTable[f].a2, XaFilterTable[f].a2};
            const Lanes e = (a1 * LoadLanes(history + i + 1) + a2 * LoadLanes(history + i)) +
                            LoadLanes(history + i + 2);
            StoreLanes(&errors[f][i], e);
            peak[f] = MaxLanes(peak[f], AbsLanes(e));
        }
    }

    // Chooses the filter and range and moves the channel's predictor on; returns
    // the chosen residual, which lives here.
    const double* Finish(CXaChannel& channel, std::int16_t& filter, std::int16_t& range) const {
        double peaks[kXaFilterCount];
        for (int f = 0; f < kXaFilterCount; ++f)
            peaks[f] = std::max(peak[f][0], peak[f][1]);
        double best = std::numeric_limits<double>::infinity();
        int chosen = 0;
        // A small filter-0 peak takes filter 0 without looking at the others.
        const int tried = peaks[0] <= kSilencePeak ? 1 : kXaFilterCount;
        for (int f = 0; f < tried; ++f) {
            const double weighted = XaFilterWeights[f] * peaks[f];
            if (weighted < best) { // strictly: on equal peaks the lower filter stays
                best = weighted;
                chosen = f;
            }
        }
        // The predictor runs on the input, whichever filter codes the unit.
        const double* x = history + 2;
        channel.m_s1 = x[kXaUnitSamples - 1];
        channel.m_s2 = x[kXaUnitSamples - 2];
        filter = static_cast<std::int16_t>(chosen);
        range = RangeOfPeak(peaks[chosen], chosen);
        return chosen == 0 ? x : errors[chosen];
    }
};

void CXaChannel::EncodeUnit(Samples in, Codes codes, std::int16_t& filter, std::int16_t& range) {
    CXaChannel* channel[1] = {this};
    EncodeRuns<1>(channel, in.data(), 1, codes.data(), &filter, &range);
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
    FilterSearch search;
    std::copy(x.begin(), x.end(), search.history + 2);
    search.history[0] = m_s2;
    search.history[1] = m_s1;
    for (Lanes& p : search.peak)
        p = Lanes{0.0, 0.0};
    for (int i = 0; i < kXaUnitSamples; i += 2)
        search.Step(i);
    std::copy_n(search.Finish(*this, filter, range), kXaUnitSamples, residual.begin());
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

void CXaChannel::EncodeUnitPairs(CXaChannel& left, CXaChannel& right, const std::int16_t* units,
                                 int count, std::uint16_t (*codes)[kXaUnitSamples],
                                 std::int16_t* filter, std::int16_t* range) {
    CXaChannel* channel[2] = {&left, &right};
    EncodeRuns<2>(channel, units, count, codes[0], filter, range);
}

void CXaChannel::EncodeUnits(const std::int16_t* units, int count,
                             std::uint16_t (*codes)[kXaUnitSamples], std::int16_t* filter,
                             std::int16_t* range) {
    CXaChannel* channel[1] = {this};
    EncodeRuns<1>(channel, units, count, codes[0], filter, range);
}

// Each sample's quantisation waits for the one before it. Meanwhile the processor
// runs the other channel's quantiser and the filter search of every channel's next
// unit, which depends only on the input. Every piece computes exactly what it
// would alone.
template <int kChannels>
void CXaChannel::EncodeRuns(CXaChannel* const* channel, const std::int16_t* units, int count,
                            std::uint16_t* codes, std::int16_t* filter, std::int16_t* range) {
    // Unit k of channel c starts at units + (c * count + k) * 28; its codes (at
    // codes + slot * 28), filter and range go to slot k * kChannels + c.
    auto in = [&](int c, int k) {
        return Samples(units + (c * count + k) * kXaUnitSamples, kXaUnitSamples);
    };
    FilterSearch search[2][kChannels];
    const double* residual[kChannels];
    for (int c = 0; c < kChannels; ++c) {
        search[0][c].Begin(*channel[c], in(c, 0));
        for (int i = 0; i < kXaUnitSamples; i += 2)
            search[0][c].Step(i);
        residual[c] = search[0][c].Finish(*channel[c], filter[c], range[c]);
    }
    for (int k = 0; k < count; ++k) {
        const bool more = k + 1 < count;
        FilterSearch* next = search[(k + 1) % 2];
        QuantizerLane lane[kChannels];
        for (int c = 0; c < kChannels; ++c) {
            const int slot = k * kChannels + c;
            lane[c] = QuantizerLane(filter[slot], range[slot], channel[c]->m_e1, channel[c]->m_e2,
                                    residual[c], codes + slot * kXaUnitSamples);
            if (more)
                next[c].Begin(*channel[c], in(c, k + 1));
        }
        for (int i = 0; i < kXaUnitSamples; i += 2) {
#pragma GCC unroll 2
            for (int c = 0; c < kChannels; ++c)
                lane[c].Step(i);
#pragma GCC unroll 2
            for (int c = 0; c < kChannels; ++c)
                lane[c].Step(i + 1);
            if (more) {
#pragma GCC unroll 2
                for (int c = 0; c < kChannels; ++c)
                    next[c].Step(i);
            }
        }
        for (int c = 0; c < kChannels; ++c) {
            channel[c]->m_e1 = lane[c].e1;
            channel[c]->m_e2 = lane[c].e2;
            if (more) {
                const int slot = (k + 1) * kChannels + c;
                residual[c] = next[c].Finish(*channel[c], filter[slot], range[slot]);
            }
        }
    }
}
