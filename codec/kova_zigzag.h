#pragma once
// The zig-zag scan of ISO/IEC 11172-2: the natural index (8 x vertical frequency +
// horizontal frequency) of each scan position. On its own, without library templates,
// so that the kernels built for another target can use it.

#include <cstdint>

inline constexpr std::uint8_t kKovaZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  //
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, //
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, //
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63, //
};
