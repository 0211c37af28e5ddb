/*
 * Replaces one or both Q matrices in the codec's working tables, with the single-matrix default
 * going through KovaSetQ.
 */
#include "engine/q_matrix.h"

#include <algorithm>

bool KovaLoadQMatrices(std::span<const std::uint8_t, 64> luma,
                       std::span<const std::uint8_t, 64> chroma) {
    KovaTables t;
    // Read first, since KovaSetTables takes the whole record and the other fields must keep their
    // values.
    KovaGetTables(&t);
    std::ranges::copy(luma, t.lumaQ);
    std::ranges::copy(chroma, t.chromaQ);
    KovaSetTables(&t);
    return true;
}

bool KovaSetQ(bool luma, std::span<const std::uint8_t, 64> values) {
    KovaTables t;
    KovaGetTables(&t);
    std::ranges::copy(values, luma ? t.lumaQ : t.chromaQ);
    KovaSetTables(&t);
    return true;
}

bool KovaSetDefaultQ(bool luma) {
    return KovaSetQ(luma, KovaDefaultQMatrix);
}
