#pragma once
// The fast fixed-point forward DCT of the encoder: multiplications and shifts only,
// output 1024 times the orthonormal 2-D DCT-II, entry 8 v + u.

#include <cstdint>

// out and in may be the same block.
void KovaForwardDct(std::int32_t* out, const std::int32_t* in);
