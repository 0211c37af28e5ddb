#pragma once
// One channel of the XA ADPCM coder: 28 samples become a filter number, a range and
// 28 code values whose top four bits are the ADPCM codes. The predictor and the
// error-feedback history run on from unit to unit, so one object serves a channel
// for the whole file.

#include "codec/xa_format.h"

#include <cstdint>
#include <span>

// Prediction filter {a1, a2}: the residual is e = x + a1 * s1 + a2 * s2.
struct XaFilter {
    double a1;
    double a2;
};

extern const XaFilter XaFilterTable[kXaFilterCount];
// The error-feedback coefficients are those of the prediction filter itself.
inline constexpr const XaFilter (&XaFeedbackTable)[kXaFilterCount] = XaFilterTable;
// Weight of each filter's peak in the filter choice.
extern const double XaFilterWeights[kXaFilterCount];
// Factor on the chosen filter's peak before the range search.
extern const double XaRangeScales[kXaFilterCount];

// What the filter search decided for one unit: all the quantiser needs.
struct XaUnitPlan {
    std::int16_t filter = 0;
    std::int16_t range = 0;
    double residual[kXaUnitSamples] = {};
};

// A search the stereo quantiser runs alongside its own work: the plans of the pairs
// that follow, from both channels' pre-filtered input (x[c] at its unit 0, behind
// the history, as PreFilterRun leaves it). Left unit k's plan goes to plans[2k],
// the right's to plans[2k + 1].
struct XaPairRing;

struct XaPairSearch {
    const double* x[2];
    XaUnitPlan* plans;
};

class CXaChannel {
public:
    using Samples = std::span<const std::int16_t, kXaUnitSamples>;
    using Values = std::span<double, kXaUnitSamples>;
    using ConstValues = std::span<const double, kXaUnitSamples>;
    using Codes = std::span<std::uint16_t, kXaUnitSamples>;

    // Codes one unit: pre-filter, filter choice, quantiser; updates the state.
    void EncodeUnit(Samples in, Codes codes, std::int16_t& filter, std::int16_t& range);

    // Codes count consecutive units of one channel, held one after another in
    // units: the same as EncodeUnit on each in turn. Unit k's codes,
    // filter and range go to codes[k], filter[k], range[k].
    void EncodeUnits(const std::int16_t* units, int count, std::uint16_t (*codes)[kXaUnitSamples],
                     std::int16_t* filter, std::int16_t* range);
    // The same for a stereo pair: units holds the left channel's count units, then
    // the right's; left unit k goes to slot 2k, right unit k to slot 2k + 1. The
    // same as EncodeUnit on left 0, right 0, left 1, right 1 ... in turn.
    static void EncodeUnitPairs(CXaChannel& left, CXaChannel& right, const std::int16_t* units,
                                int count, std::uint16_t (*codes)[kXaUnitSamples],
                                std::int16_t* filter, std::int16_t* range);

    // The two halves of EncodeUnits, which can run on different threads: the filter
    // search moves only the predictor, the quantiser only the error feedback.
    // PlanUnits puts unit k's decision into plans[k * stride].
    void PlanUnits(const std::int16_t* units, int count, XaUnitPlan* plans, int stride);
    void QuantizePlans(const XaUnitPlan* plans, int count, std::uint16_t (*codes)[kXaUnitSamples]);
    // Left and right in turn: plans and codes in slots left 0, right 0, left 1 ...
    // With next, also makes the plans of as many pairs after these.
    static void QuantizePlanPairs(CXaChannel& left, CXaChannel& right, const XaUnitPlan* plans,
                                  int pairs, std::uint16_t (*codes)[kXaUnitSamples],
                                  const XaPairSearch* next = nullptr);
    // The same without a search for pairs first .. first + count - 1 of a ring, in
    // long runs faster than QuantizePlanPairs.
    static void QuantizeRingPairs(CXaChannel& left, CXaChannel& right, const XaPairRing& ring,
                                  int first, int count);
    // Pre-filters count units into x + 2 behind the predictor's history (x[0] s2,
    // x[1] s1) and moves the predictor past them: the filter search's input.
    void PreFilterRun(const std::int16_t* units, int count, double* x);

    // The input as doubles, clamped to the coder's range -30720..30719.
    static void PreFilter(Samples in, Values x);
    // Picks the filter with the smallest peak residual and the range for that peak.
    void ChooseFilter(ConstValues x, Values residual, std::int16_t& filter, std::int16_t& range);
    // Quantises the residual with error feedback through the chosen filter.
    void QuantizeUnit(ConstValues residual, Codes codes, std::int16_t filter, std::int16_t range);

    // Range for a chosen peak: the first shift at which the peak plus half a
    // quantisation step sets the tested bit.
    static std::int16_t RangeOfPeak(double peak, int filter);

private:
    static constexpr int kHistorySamples = kXaUnitSamples + 2; // s2, s1, then the unit
    static void PreFilterInto(Samples in, double* x);
    // Takes the predictor past a unit whose pre-filtered input is x.
    void MoveOn(const double* x);
    // Runs quantize on a pair's error state.
    template <class Quantize>
    static void WithErrors(CXaChannel& left, CXaChannel& right, Quantize quantize);

    double m_s1 = 0.0; // last pre-filtered sample of the previous unit
    double m_s2 = 0.0; // the one before it
    double m_e1 = 0.0; // last quantisation error
    double m_e2 = 0.0; // the one before it
};
