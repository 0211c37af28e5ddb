/*
 * Builds the default quantiser matrices and cosine table once and keeps the program-wide working
 * set, widened to 32 bits. Loading goes through KovaSetTables, which also derives the transposed
 * cosines; KovaGetTables narrows the set back into a record.
 */
#include "codec/kova_tables.h"

#include <cmath>

// The intra quantiser matrix of MPEG-1 video with its DC entry lowered to 2.
const std::uint8_t kKovaDefaultQ[64] = {
    2,  16, 19, 22, 26, 27, 29, 34, //
    16, 16, 22, 24, 27, 29, 34, 37, //
    19, 22, 26, 27, 29, 34, 34, 38, //
    22, 22, 26, 27, 29, 34, 37, 40, //
    22, 26, 27, 29, 32, 35, 40, 48, //
    26, 27, 29, 32, 35, 40, 48, 58, //
    26, 27, 29, 34, 38, 46, 56, 69, //
    27, 29, 35, 38, 46, 56, 69, 83, //
};

namespace {

KovaTables BuildDefaultTables() {
    KovaTables t{};
    for (int i = 0; i < 64; ++i) {
        t.lumaQ[i] = kKovaDefaultQ[i];
        t.chromaQ[i] = kKovaDefaultQ[i];
    }
    const double pi = std::acos(-1.0);
    for (int u = 0; u < 8; ++u) {
        const double c = u == 0 ? 1.0 / std::sqrt(2.0) : 1.0;
        // Floor rounds toward minus infinity, so mirrored entries differ by one: for u = 1, x = 0
        // gives 32138 and x = 7 gives -32139.
        for (int x = 0; x < 8; ++x)
            t.cosine[8 * u + x] = static_cast<std::int16_t>(
                std::floor(32768.0 * c * std::cos((2 * x + 1) * u * pi / 16.0)));
    }
    return t;
}

KovaWorkingTables g_working;

// Fills the set during static initialisation; before that it is all zeros.
struct LoadAtStart {
    LoadAtStart() { KovaSetDefaultTables(); }
} g_loadAtStart;

} // namespace

const KovaTables& KovaDefaultTables() {
    static const KovaTables tables = BuildDefaultTables();
    return tables;
}

// The reference is to the live set, so later loads show through it.
const KovaWorkingTables& KovaWorking() {
    return g_working;
}

void KovaSetDefaultTables() {
    KovaSetTables(&KovaDefaultTables());
}

// Null leaves the set unchanged.
void KovaSetTables(const KovaTables* tables) {
    if (!tables)
        return;
    for (int i = 0; i < 64; ++i) {
        g_working.lumaQ[i] = tables->lumaQ[i];
        g_working.chromaQ[i] = tables->chromaQ[i];
    }
    for (int u = 0; u < 8; ++u)
        for (int x = 0; x < 8; ++x) {
            g_working.cosine[8 * u + x] = tables->cosine[8 * u + x];
            // For u = 1, x = 0, entry 8 lands in entry 1.
            g_working.cosineTransposed[8 * x + u] = tables->cosine[8 * u + x];
        }
}

void KovaGetTables(KovaTables* tables) {
    if (!tables)
        return;
    // The casts lose nothing, since KovaSetTables stores only values from these narrower types.
    for (int i = 0; i < 64; ++i) {
        tables->lumaQ[i] = static_cast<std::uint8_t>(g_working.lumaQ[i]);
        tables->chromaQ[i] = static_cast<std::uint8_t>(g_working.chromaQ[i]);
        tables->cosine[i] = static_cast<std::int16_t>(g_working.cosine[i]);
    }
}
