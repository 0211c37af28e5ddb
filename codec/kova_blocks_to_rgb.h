#pragma once
// Decoder back end: one decoded macroblock (Cr, Cb, Y0, Y1, Y2, Y3, values -256 to
// 255) into 16 x 16 pixels of R, G and B.

#include <cstddef>
#include <cstdint>

// Three planes of 16 x 16 bytes.
void KovaMacroblockToRgb(const std::int32_t* macroblock, std::uint8_t* r, std::uint8_t* g,
                         std::uint8_t* b);
// The same pixels as packed RGB24 (R, G, B), as the frame holds them: 16 lines of 48
// bytes, stride bytes apart.
void KovaMacroblockToRgb24(const std::int32_t* macroblock, std::uint8_t* out, std::size_t stride);
