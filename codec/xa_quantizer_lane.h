#pragma once
// The XA quantiser of one channel over one unit, its state held in locals: the
// plain step every faster quantiser is measured against.

#include "codec/xa_channel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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
