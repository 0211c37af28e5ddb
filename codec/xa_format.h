#pragma once
// Facts of the CD-ROM XA ADPCM sector file: raw 2336-byte sectors, each an 8-byte
// subheader, 18 sound groups of 128 bytes and 24 zero bytes. A sound group holds
// eight sound units of 28 four-bit samples each.

#include <cstdint>

inline constexpr int kXaUnitSamples = 28;
inline constexpr int kXaUnitsPerGroup = 8;
inline constexpr int kXaGroupBytes = 128;
inline constexpr int kXaGroupParamBytes = 16; // parameter bytes in front of the sample rows
inline constexpr int kXaGroupsPerSector = 18;
inline constexpr int kXaSubheaderBytes = 8;
inline constexpr int kXaSectorTailBytes = 24;
inline constexpr int kXaSectorBytes =
    kXaSubheaderBytes + kXaGroupsPerSector * kXaGroupBytes + kXaSectorTailBytes;
static_assert(kXaSectorBytes == 2336);

// The two sample rates of XA sound, and the PCM the coder takes.
inline constexpr std::uint32_t kXaHighRateHz = 37800;
inline constexpr std::uint32_t kXaLowRateHz = 18900;
inline constexpr std::uint16_t kXaPcmBits = 16;
inline constexpr double kXaRate37_8kHz = kXaHighRateHz;
inline constexpr double kXaRate18_9kHz = kXaLowRateHz;
constexpr std::uint32_t XaRateHz(bool is37_8kHz) {
    return is37_8kHz ? kXaHighRateHz : kXaLowRateHz;
}

// The format's prediction filters (0 to 3): the parameter byte has room for no more.
inline constexpr int kXaFilterCount = 4;
inline constexpr int kXaMaxRange = 12;

// Truncates toward zero into [lo, hi]; out-of-range values saturate and NaN gives
// lo, so no conversion from double is ever undefined. Branch-free: it sits in the
// coder's inner loops.
inline std::int64_t XaTruncate(double v, double lo, double hi) {
    v = lo < v ? v : lo;
    v = v < hi ? v : hi;
    return static_cast<std::int64_t>(v);
}
