#pragma once
// Small vector helpers shared by the XA coder and the resampler: two doubles side
// by side (plain IEEE arithmetic in each lane, so a lane computes exactly what the
// scalar code would), and 16-bit samples to doubles.

#include <cstddef>
#include <cstdint>
#include <cstring>

using Lanes = double __attribute__((vector_size(16)));
using LaneBits = std::int64_t __attribute__((vector_size(16)));

inline Lanes LoadLanes(const double* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Per lane: take ? a : b.
inline Lanes SelectLanes(LaneBits take, Lanes a, Lanes b) {
    return reinterpret_cast<Lanes>((reinterpret_cast<LaneBits>(a) & take) |
                                   (reinterpret_cast<LaneBits>(b) & ~take));
}

inline Lanes AbsLanes(Lanes v) {
    const LaneBits magnitude = {INT64_MAX, INT64_MAX};
    return reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(v) & magnitude);
}

// Per lane: p < v ? v : p, the scalar running maximum (the processor's maximum
// picks its second operand on ties and NaN, which is the same thing).
inline Lanes MaxLanes(Lanes p, Lanes v) {
#if defined(__SSE2__)
    return __builtin_ia32_maxpd(v, p);
#else
    return SelectLanes(p < v, v, p);
#endif
}

inline void StoreLanes(double* p, Lanes v) {
    std::memcpy(p, &v, sizeof v);
}

// Per lane: v < p ? v : p, the scalar minimum (ties and NaN as for the maximum).
inline Lanes MinLanes(Lanes p, Lanes v) {
#if defined(__SSE2__)
    return __builtin_ia32_minpd(v, p);
#else
    return SelectLanes(v < p, v, p);
#endif
}

// Input samples as doubles, four at a time where the vector unit allows.
inline void SamplesToDoubles(const std::int16_t* in, std::ptrdiff_t n, double* out) {
    using Four16 = std::int16_t __attribute__((vector_size(8)));
    using Four32 = std::int32_t __attribute__((vector_size(16)));
    using FourD = double __attribute__((vector_size(32)));
    const std::ptrdiff_t whole = n - n % 4;
    for (std::ptrdiff_t i = 0; i < whole; i += 4) {
        Four16 v;
        std::memcpy(&v, in + i, sizeof v);
        const FourD d = __builtin_convertvector(__builtin_convertvector(v, Four32), FourD);
        std::memcpy(out + i, &d, sizeof d);
    }
    for (std::ptrdiff_t i = whole; i < n; ++i)
        out[i] = in[i];
}
