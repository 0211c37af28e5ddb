#pragma once
// The older build's forward 8 x 8 DCT: two integer matrix products with the
// codec's working cosine matrix. Its output is 2^17 times the orthonormal 2-D
// DCT-II, 128 times the scale of the fast transform; the older quantiser shift
// absorbs the difference.

#include <cstdint>

// out = A x B for 8 x 8 matrices in natural order; out may be A or B. A sum wraps
// as 32-bit arithmetic does; with the default matrix and pixel inputs none does.
// Each entry (sum + 2047) >> 11:
void KovaMatrixDctRows(std::int32_t* out, const std::int32_t* A, const std::int32_t* B);
// Each entry (sum + 15) >> 4:
void KovaMatrixDctColumns(std::int32_t* out, const std::int32_t* A, const std::int32_t* B);

// One block of 64 values in natural order; out may equal in. out[8 v + u] holds
// vertical frequency v and horizontal frequency u.
void KovaMatrixForwardDct(std::int32_t* out, const std::int32_t* in);
