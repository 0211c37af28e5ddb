#pragma once
// The codec's working tables: one program-wide set shared by every codec handle.
// A stream decodes as it was encoded only while the matrices that encoded it are
// loaded.

#include <cstdint>

// Exchange record of the working tables, natural order (entry 8 x row + column).
struct KovaTables {
    std::uint8_t lumaQ[64];
    std::uint8_t chromaQ[64];
    std::int16_t cosine[64]; // row = frequency u, column = sample position x
};
static_assert(sizeof(KovaTables) == 256, "KovaTables is a 256-byte record");

void KovaSetDefaultTables();
void KovaSetTables(const KovaTables* tables);
void KovaGetTables(KovaTables* tables);

// The working tables as the encoder and decoder read them.
struct KovaWorkingTables {
    std::int32_t lumaQ[64];
    std::int32_t chromaQ[64];
    std::int32_t cosine[64];           // natural order: 8 x u + x
    std::int32_t cosineTransposed[64]; // 8 x x + u
};
const KovaWorkingTables& KovaWorking();

// The built-in tables.
extern const std::uint8_t kKovaDefaultQ[64];
const KovaTables& KovaDefaultTables();
