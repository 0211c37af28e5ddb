#include "older/kova_matrix_dct.h"

#include <algorithm>
#include <array>

#include "codec/kova_bitstream.h"
#include "codec/kova_tables.h"

namespace {

constexpr int kBlockSide = 8;
constexpr int kBlockSize = kKovaBlockValues;
static_assert(kBlockSide * kBlockSide == kBlockSize);

// The transform was defined in 32-bit arithmetic that wraps. Its sums stay in
// range for the default matrix and pixel inputs, but another cosine matrix can
// leave it: the sum is taken exactly and wrapped to 32 bits once, which gives the
// defined result without signed overflow.
std::int32_t Wrap32(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

template <std::int32_t Round, int Shift>
void MatrixProduct(std::int32_t* out, const std::int32_t* A, const std::int32_t* B) {
    std::array<std::int32_t, kBlockSize> product; // out may be A or B
    for (int i = 0; i < kBlockSide; ++i) {
        for (int j = 0; j < kBlockSide; ++j) {
            std::int64_t sum = 0;
            for (int k = 0; k < kBlockSide; ++k)
                sum += std::int64_t{A[kBlockSide * i + k]} * B[kBlockSide * k + j];
            product[kBlockSide * i + j] = Wrap32(sum + Round) >> Shift;
        }
    }
    std::copy(product.begin(), product.end(), out);
}

} // namespace

void KovaMatrixDctRows(std::int32_t* out, const std::int32_t* A, const std::int32_t* B) {
    MatrixProduct<2047, 11>(out, A, B);
}

void KovaMatrixDctColumns(std::int32_t* out, const std::int32_t* A, const std::int32_t* B) {
    MatrixProduct<15, 4>(out, A, B);
}

void KovaMatrixForwardDct(std::int32_t* out, const std::int32_t* in) {
    const KovaWorkingTables& tables = KovaWorking();
    std::array<std::int32_t, kBlockSize> rows;
    // Rows by the transposed matrix: each row's 1-D transform.
    KovaMatrixDctRows(rows.data(), in, tables.cosineTransposed);
    // The matrix by that: each column's 1-D transform.
    KovaMatrixDctColumns(out, tables.cosine, rows.data());
}
