/*
 * Turns 16-bit samples into XA ADPCM codes in two passes joined only by XaUnitPlan. The search
 * pass clamps the samples, measures each filter's residual peak and stores the filter, range and
 * residual; the quantising pass turns those into codes. The search moves m_s1 and m_s2, the
 * quantiser m_e1 and m_e2, so each pass must take a channel's units once and in order. The batch
 * functions work a group at a time, which keeps their plans in a fixed local array.
 */
#include "codec/xa_channel.h"

#include "codec/xa_filter_search.h"
#include "codec/xa_lanes.h"
#include "codec/xa_pair_quantizer.h"
#include "codec/xa_quantizer_lane.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Exact 64ths, signed for a residual that adds them: filter 1 gives e = x - 60/64 * s1, filter 2
// gives e = x - 115/64 * s1 + 52/64 * s2.
const XaFilter XaFilterTable[kXaFilterCount] = {
    {0.0, 0.0},
    {-0.9375, 0.0},
    {-1.796875, 0.8125},
    {-1.53125, 0.859375},
};
// With weights and scales all 1, the plain peaks decide both filter and range.
const double XaFilterWeights[kXaFilterCount] = {1.0, 1.0, 1.0, 1.0};
const double XaRangeScales[kXaFilterCount] = {1.0, 1.0, 1.0, 1.0};

namespace {
constexpr double kClampHigh = 30719.0; // one short of 30720: the ranges are asymmetric
constexpr double kClampLow = -30720.0;
constexpr double kSilencePeak = 7.0; // at or below this filter 0 is taken at once

} // namespace

// Ends a search whose peaks are already in m_peak. The two samples before x must be the history,
// because the residuals of the first samples reach back to them.
void XaFilterSearch::Finish(const double* x, XaUnitPlan& plan) const {
    double peaks[kXaFilterCount];
    for (int f = 0; f < kXaFilterCount; ++f)
        peaks[f] = std::max(m_peak[f][0], m_peak[f][1]);
    // Strictly smaller wins: on equal peaks the lower filter stays. Selects rather
    // than branches, which would guess wrong on every change of filter.
    double best = XaFilterWeights[0] * peaks[0];
    int chosen = 0;
    // Peaks of 7, 3, 5, 6 keep filter 0 although 3 is smaller; peaks of 100, 40, 40, 60 choose
    // filter 1.
    if (peaks[0] > kSilencePeak) { // a small filter-0 peak takes filter 0 at once
        for (int f = 1; f < kXaFilterCount; ++f) {
            const double weighted = XaFilterWeights[f] * peaks[f];
            const bool better = weighted < best;
            best = better ? weighted : best;
            chosen = better ? f : chosen;
        }
    }
    plan.filter = static_cast<std::int16_t>(chosen);
    plan.range = CXaChannel::RangeOfPeak(peaks[chosen], chosen);
    // Recomputing the chosen residuals costs less than keeping every filter's.
    if (chosen == 0) {
        // Both coefficients of filter 0 are zero, so its residual is the input itself.
        std::copy_n(x, kXaUnitSamples, plan.residual);
        return;
    }
    for (int i = 0; i < kXaUnitSamples; i += 2)
        StoreLanes(plan.residual + i, Residuals(chosen, x, i));
}

void CXaChannel::EncodeUnit(Samples in, Codes codes, std::int16_t& filter, std::int16_t& range) {
    XaUnitPlan plan;
    PlanUnits(in.data(), 1, &plan, 1);
    filter = plan.filter;
    range = plan.range;
    QuantizeUnit(ConstValues(plan.residual, kXaUnitSamples), codes, filter, range);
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

// Expects x clamped by PreFilter already. It moves the predictor, so a unit goes through either
// this or PlanUnits, not both.
void CXaChannel::ChooseFilter(ConstValues x, Values residual, std::int16_t& filter,
                              std::int16_t& range) {
    double history[kHistorySamples];
    // Oldest first, so that the history and the unit form one unbroken run of samples.
    history[0] = m_s2;
    history[1] = m_s1;
    std::copy(x.begin(), x.end(), history + 2);
    XaUnitPlan plan;
    XaFilterSearch::Plan(history + 2, plan);
    MoveOn(history + 2);
    filter = plan.filter;
    range = plan.range;
    std::copy_n(plan.residual, kXaUnitSamples, residual.begin());
}

void CXaChannel::MoveOn(const double* x) {
    // The predictor runs on the input, whichever filter codes the unit.
    m_s1 = x[kXaUnitSamples - 1];
    m_s2 = x[kXaUnitSamples - 2];
}

std::int16_t CXaChannel::RangeOfPeak(double peak, int filter) {
    const auto v = static_cast<int>(XaTruncate(XaRangeScales[filter] * peak, -32768.0, 32767.0));
    // The first shift r whose tested bit 0x4000 >> r is set in the peak plus half a
    // step, else the largest: every bit tested at once, no branch to guess.
    unsigned hits = 1u << kXaMaxRange;
    for (int r = 0; r < kXaMaxRange; ++r) {
        const int mask = 0x4000 >> r;
        // A peak of 1000 misses at shifts 0 to 3; at shift 4 the mask is 1024, and 1000 + 128 =
        // 1128 has that bit set, so the range is 4.
        hits |= static_cast<unsigned>((mask & (v + (mask >> 3))) != 0) << r;
    }
    // Counting trailing zeros is undefined for 0: the bit set beforehand at kXaMaxRange keeps hits
    // nonzero, and is the answer for a peak of 0.
    return static_cast<std::int16_t>(__builtin_ctz(hits));
}

void CXaChannel::QuantizeUnit(ConstValues residual, Codes codes, std::int16_t filter,
                              std::int16_t range) {
    QuantizerLane lane(filter, range, m_e1, m_e2, residual.data(), codes.data());
    // Strictly in sample order, since each sample's error feeds the ones after it.
    for (int i = 0; i < kXaUnitSamples; ++i)
        lane.Step(i);
    m_e1 = lane.e1;
    m_e2 = lane.e2;
}

// count must be at least 1, because the last unit is read back to move the predictor.
void CXaChannel::PreFilterRun(const std::int16_t* units, int count, double* x) {
    x[0] = m_s2;
    x[1] = m_s1;
    for (int k = 0; k < count; ++k)
        PreFilterInto(Samples(units + k * kXaUnitSamples, kXaUnitSamples),
                      x + 2 + k * kXaUnitSamples);
    MoveOn(x + 2 + (count - 1) * kXaUnitSamples);
}

void CXaChannel::PlanUnits(const std::int16_t* units, int count, XaUnitPlan* plans, int stride) {
    // A stretch of units pre-filtered before any of it is read back: reading
    // just-stored samples at other offsets would stall.
    constexpr int kStretch = kXaUnitsPerGroup;
    double x[2 + kStretch * kXaUnitSamples];
    for (int first = 0; first < count; first += kStretch) {
        const int n = std::min(kStretch, count - first);
        PreFilterRun(units + first * kXaUnitSamples, n, x);
        // Unit 1 starts at x[30], and its history x[28] and x[29] is samples 26 and 27 of unit 0,
        // so no history is copied between units. A stride of 2 leaves the other channel's slots
        // untouched.
        for (int k = 0; k < n; ++k)
            XaFilterSearch::Plan(x + 2 + k * kXaUnitSamples, plans[(first + k) * stride]);
    }
}

void CXaChannel::QuantizePlans(const XaUnitPlan* plans, int count,
                               std::uint16_t (*codes)[kXaUnitSamples]) {
    for (int k = 0; k < count; ++k)
        QuantizeUnit(ConstValues(plans[k].residual, kXaUnitSamples),
                     Codes(codes[k], kXaUnitSamples), plans[k].filter, plans[k].range);
}

// Leaves the predictors alone even with next: PreFilterRun has already moved them past the units
// that next searches.
void CXaChannel::QuantizePlanPairs(CXaChannel& left, CXaChannel& right, const XaUnitPlan* plans,
                                   int pairs, std::uint16_t (*codes)[kXaUnitSamples],
                                   const XaPairSearch* next) {
    WithErrors(left, right,
               [&](XaErrorPair& errors) { XaQuantizePairs(errors, plans, pairs, codes, next); });
}

void CXaChannel::QuantizeRingPairs(CXaChannel& left, CXaChannel& right, const XaPairRing& ring,
                                   int first, int count) {
    WithErrors(left, right,
               [&](XaErrorPair& errors) { XaQuantizePairsAhead(errors, ring, first, count); });
}

template <class Quantize>
void CXaChannel::WithErrors(CXaChannel& left, CXaChannel& right, Quantize quantize) {
    // The errors are worked on in a local copy, newest first for each channel, and written back
    // once at the end; the next call starts from them.
    XaErrorPair errors = {{{left.m_e1, left.m_e2}, {right.m_e1, right.m_e2}}};
    quantize(errors);
    left.m_e1 = errors.e[0][0];
    left.m_e2 = errors.e[0][1];
    right.m_e1 = errors.e[1][0];
    right.m_e2 = errors.e[1][1];
}

void CXaChannel::EncodeUnitPairs(CXaChannel& left, CXaChannel& right, const std::int16_t* units,
                                 int count, std::uint16_t (*codes)[kXaUnitSamples],
                                 std::int16_t* filter, std::int16_t* range) {
    XaUnitPlan plans[kXaUnitsPerGroup];
    constexpr int kPairs = kXaUnitsPerGroup / 2;
    for (int first = 0; first < count; first += kPairs) {
        const int n = std::min(kPairs, count - first);
        left.PlanUnits(units + first * kXaUnitSamples, n, plans, 2);
        // The right channel's input starts count units in. With count 5 the second round has first
        // 4 and n 1: it reads left unit 4 and right unit 9 of the input and fills output slots 8
        // and 9.
        right.PlanUnits(units + (count + first) * kXaUnitSamples, n, plans + 1, 2);
        QuantizePlanPairs(left, right, plans, n, codes + 2 * first);
        for (int slot = 0; slot < 2 * n; ++slot) {
            filter[2 * first + slot] = plans[slot].filter;
            range[2 * first + slot] = plans[slot].range;
        }
    }
}

void CXaChannel::EncodeUnits(const std::int16_t* units, int count,
                             std::uint16_t (*codes)[kXaUnitSamples], std::int16_t* filter,
                             std::int16_t* range) {
    XaUnitPlan plans[kXaUnitsPerGroup];
    for (int first = 0; first < count; first += kXaUnitsPerGroup) {
        // The last round may be short: 20 units go as 8, 8 and 4.
        const int n = std::min(kXaUnitsPerGroup, count - first);
        PlanUnits(units + first * kXaUnitSamples, n, plans, 1);
        QuantizePlans(plans, n, codes + first);
        for (int k = 0; k < n; ++k) {
            filter[first + k] = plans[k].filter;
            range[first + k] = plans[k].range;
        }
    }
}
