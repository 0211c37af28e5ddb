#pragma once
// Shares for HelperStepAside that keep changing, for tests of jobs whose helpers step
// aside and come back in the middle: runs of pieces on a crowded machine, then runs on
// a quiet one, whichever threads the pieces are on.
#include "codec/helper_step_aside.h"

#include <atomic>

namespace step_aside_phases {

inline double CrowdedNowAndThen() {
    static std::atomic<unsigned> pieces{0};
    return (pieces.fetch_add(1, std::memory_order_relaxed) / 16) % 2 ? 1.0 : 0.0;
}

// The shares above for the life of the object.
class CrowdedNowAndThenScope {
public:
    CrowdedNowAndThenScope() { HelperStepAside::SetShareForTests(CrowdedNowAndThen); }
    ~CrowdedNowAndThenScope() { HelperStepAside::SetShareForTests(nullptr); }
    CrowdedNowAndThenScope(const CrowdedNowAndThenScope&) = delete;
    CrowdedNowAndThenScope& operator=(const CrowdedNowAndThenScope&) = delete;
};

} // namespace step_aside_phases
