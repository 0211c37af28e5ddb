#pragma once
// Encoder front end: a 24-bit frame, top-down packed RGB24 (bytes R, G, B, no row
// padding) or a bottom-up DIB (bytes B, G, R, rows padded to 4 bytes), into YCbCr
// macroblocks of six blocks Cr, Cb, Y0, Y1, Y2, Y3, macroblock columns outer and rows
// inner. Both layouts of the same pixels give the same macroblocks.

#include <cstdint>

#include "codec/frame_layout.h"

// Fills blocks with every macroblock of the frame, 384 values each; returns 1.
int KovaRgbFrameToBlocks(FramePixels frame, std::uint16_t width, std::uint16_t height,
                         std::int32_t* blocks);

// One macroblock of 384 values; returns 1 (0 for an empty frame). Frames narrower than 16 pixels
// repeat their last column, frames shorter than a macroblock row their last line.
int KovaRgbToMacroblock(FramePixels frame, std::uint16_t width, std::uint16_t height,
                        std::uint16_t row, std::uint16_t column, std::int32_t* out);

// The same macroblock transformed, as KovaTransformMacroblocks transforms converted blocks;
// by the kernels in one pass where the settings name the fast transform.
int KovaRgbToTransformedMacroblock(FramePixels frame, std::uint16_t width, std::uint16_t height,
                                   std::uint16_t row, std::uint16_t column, std::int32_t* out);

// Macroblocks begin to end (columns outer, rows inner) as KovaRgbToTransformedMacroblock
// makes each, into their places in blocks; the lines of a macroblock a little ahead are
// asked for first, so that they are in the cache when it comes: a new frame comes from
// memory.
void KovaRgbToTransformedRange(FramePixels frame, std::uint16_t width, std::uint16_t height,
                               std::uint32_t begin, std::uint32_t end, std::int32_t* blocks);
