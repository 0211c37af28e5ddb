#pragma once
// The older build VANTREL: its build description and the one call that puts the
// whole build in force at start-up.

#include "platform/build_variant.h"

inline constexpr BuildVariant kVantrelBuild{"vantrel", "3.1 beta1", 16, true, true, "3.1"};

// Puts the VANTREL build description and its KOVA encoder settings in force;
// the vantrel program calls it first, before anything reads either.
void SelectVantrelBuild();
