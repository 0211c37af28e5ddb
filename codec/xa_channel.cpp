#include "codec/xa_channel.h"

#include <cmath>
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
} // namespace

void CXaChannel::EncodeUnit(Samples in, Codes codes, std::int16_t& filter, std::int16_t& range) {
    double x[kXaUnitSamples];
    double residual[kXaUnitSamples];
    PreFilter(in, x);
    ChooseFilter(x, residual, filter, range);
    QuantizeUnit(residual, codes, filter, range);
}

void CXaChannel::PreFilter(Samples in, Values x) {
    for (int i = 0; i < kXaUnitSamples; ++i) {
        double v = in[i];
        if (v > kClampHigh)
            v = kClampHigh;
        else if (v < kClampLow)
            v = kClampLow;
        x[i] = v;
    }
}

void CXaChannel::ChooseFilter(ConstValues x, Values residual, std::int16_t& filter,
                              std::int16_t& range) {
    double errors[kXaFilterCount][kXaUnitSamples];
    double peaks[kXaFilterCount] = {};
    double best = std::numeric_limits<double>::infinity();
    int chosen = 0;
    for (int f = 0; f < kXaFilterCount; ++f) {
        const double a1 = XaFilterTable[f].a1;
        const double a2 = XaFilterTable[f].a2;
        double s1 = m_s1;
        double s2 = m_s2;
        double peak = 0.0;
        for (int i = 0; i < kXaUnitSamples; ++i) {
            const double e = (a1 * s1 + a2 * s2) + x[i];
            errors[f][i] = e;
            const double magnitude = std::fabs(e);
            if (magnitude > peak)
                peak = magnitude;
            s2 = s1;
            s1 = x[i];
        }
        peaks[f] = peak;
        const double weighted = XaFilterWeights[f] * peak;
        if (weighted < best) { // strictly: on equal peaks the lower filter stays
            best = weighted;
            chosen = f;
        }
        if (f == 0 && peak <= kSilencePeak)
            break;
    }
    // The predictor runs on the input, whichever filter codes the unit.
    m_s1 = x[kXaUnitSamples - 1];
    m_s2 = x[kXaUnitSamples - 2];
    for (int i = 0; i < kXaUnitSamples; ++i)
        residual[i] = errors[chosen][i];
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
    filter = std::clamp<std::int16_t>(filter, 0, kXaFilterCount - 1);
    range = std::clamp<std::int16_t>(range, 0, kXaMaxRange);
    const double c1 = XaFeedbackTable[filter].a1;
    const double c2 = XaFeedbackTable[filter].a2;
    const double scale = static_cast<double>(1 << range);
    for (int i = 0; i < kXaUnitSamples; ++i) {
        const double d = (c1 * m_e1 + c2 * m_e2) + residual[i];
        // Anything beyond +-2^30 clamps to the same 16-bit value below.
        const auto t =
            static_cast<std::int32_t>(XaTruncate(d * scale, -1073741824.0, 1073741824.0));
        std::int32_t q = (t + 2048) & ~0xFFF;
        q = std::clamp(q, -32768, 32767);
        codes[i] = static_cast<std::uint16_t>(q);
        m_e2 = m_e1;
        m_e1 = static_cast<double>(q >> range) - d; // the clamped value is fed back
    }
}
