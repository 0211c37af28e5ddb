#pragma once
// The XA filter search of one unit, in steps that can be spread over other work.
// The unit's pre-filtered input x stands behind its two-sample history: x[-2] is
// s2, x[-1] s1, so residual i of a filter reads x[i - 1] and x[i - 2]. The residuals
// of a filter do not depend on each other and are computed two at a time; every lane
// computes (a1 * s1 + a2 * s2) + x exactly as a scalar would. Filter 0 predicts
// nothing: its residual is the input itself.

#include "codec/xa_channel.h"
#include "codec/xa_lanes.h"

class XaFilterSearch {
public:
    static Lanes Residuals(int filter, const double* x, int i) {
        const Lanes a1 = {XaFilterTable[filter].a1, XaFilterTable[filter].a1};
        const Lanes a2 = {XaFilterTable[filter].a2, XaFilterTable[filter].a2};
        return (a1 * LoadLanes(x + i - 1) + a2 * LoadLanes(x + i - 2)) + LoadLanes(x + i);
    }

    // Samples i and i + 1 (i even) of every filter.
    void Step(const double* x, int i) {
        m_peak[0] = MaxLanes(m_peak[0], AbsLanes(LoadLanes(x + i)));
#pragma GCC unroll 3
        for (int f = 1; f < kXaFilterCount; ++f)
            m_peak[f] = MaxLanes(m_peak[f], AbsLanes(Residuals(f, x, i)));
    }

    // After every step: the filter and range, and the chosen filter's residuals.
    void Finish(const double* x, XaUnitPlan& plan) const;

    // All of it at once.
    static void Plan(const double* x, XaUnitPlan& plan) {
        XaFilterSearch search;
        for (int i = 0; i < kXaUnitSamples; i += 2)
            search.Step(x, i);
        search.Finish(x, plan);
    }

private:
    Lanes m_peak[kXaFilterCount] = {};
};
