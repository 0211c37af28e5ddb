#pragma once
// The resampler's polyphase kernel: 4 taps by 256 phases, exact multiples of 1/32768.

#include <array>
#include <cstdint>

inline constexpr int kResampleTaps = 4;
inline constexpr int kResamplePhases = 256;

// Indexed [tap * kResamplePhases + phase]; tap 0 multiplies the newest sample.
extern const std::array<double, kResampleTaps * kResamplePhases> ResampleKernel;
// The same entry in units of 1/32768.
std::int16_t ResampleKernelUnits(int tap, int phase);
