#pragma once
// Setters of the codec's working Q matrices. Each reads the whole working record,
// changes one or both matrices and writes it back, so the cosine matrix stays.

#include <cstdint>
#include <span>

#include "codec/kova_tables.h"

// The built-in Q matrix, natural (row-major) order; the codec's default luma and
// chroma matrices.
inline constexpr const std::uint8_t (&KovaDefaultQMatrix)[64] = kKovaDefaultQ;

bool KovaLoadQMatrices(std::span<const std::uint8_t, 64> luma,
                       std::span<const std::uint8_t, 64> chroma);
// No range check: a 0 entry is the caller's to avoid (the encoder divides by it).
bool KovaSetQ(bool luma, std::span<const std::uint8_t, 64> values);
bool KovaSetDefaultQ(bool luma);
