#pragma once
// Decoder back end: one decoded macroblock (Cr, Cb, Y0, Y1, Y2, Y3, values -256 to
// 255) into 16 x 16 bytes of each of R, G and B.

#include <cstdint>

void KovaMacroblockToRgb(const std::int32_t* macroblock, std::uint8_t* r, std::uint8_t* g,
                         std::uint8_t* b);
