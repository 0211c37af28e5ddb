#include "codec/kova_rgb_to_blocks.h"

#include "codec/kova_bitstream.h"

#include <algorithm>

namespace {

constexpr int kSize = kKovaMacroblockSize;

// The colour conversion, 16-bit fixed point with arithmetic shifts.
inline std::int32_t LumaOf(std::int32_t r, std::int32_t g, std::int32_t b) {
    return ((19595 * r + 38470 * g + 7471 * b) >> 16) - 128;
}
inline std::int32_t CbOf(std::int32_t r, std::int32_t g, std::int32_t b) {
    return (-11049 * r - 21699 * g + 32748 * b) >> 16;
}
inline std::int32_t CrOf(std::int32_t r, std::int32_t g, std::int32_t b) {
    return (32755 * r - 27427 * g - 5328 * b) >> 16;
}

} // namespace

int KovaRgbToMacroblock(const std::uint8_t* frame, std::uint16_t width, std::uint16_t height,
                        std::uint16_t row, std::uint16_t column, std::int32_t* out) {
    const std::uint32_t x0 = KovaMacroblockLeft(column, width);
    const std::uint32_t lastLine = height - 1u;
    const std::size_t stride = std::size_t{width} * 3;

    // Frames at least a macroblock wide never reach past their right edge; narrower
    // ones repeat their last column, gathered into a line of their own.
    const bool narrow = width < kSize;
    std::uint8_t padded[kSize * 3];

    std::int32_t* cro = out;
    std::int32_t* cbo = out + 64;
    std::int32_t* yo = out + 128;
    std::int32_t cbPair[2][kSize], crPair[2][kSize]; // the two lines of a chroma row
    for (int i = 0; i < kSize; ++i) {
        const std::uint32_t line = std::min<std::uint32_t>(std::uint32_t{row} * kSize + i, lastLine);
        const std::uint8_t* src = frame + line * stride + std::size_t{x0} * 3;
        if (narrow) {
            for (int j = 0; j < kSize; ++j)
                for (int c = 0; c < 3; ++c)
                    padded[3 * j + c] = src[3 * std::min<int>(j, width - 1) + c];
            src = padded;
        }
        // Y0 and Y1 take the top eight lines, Y2 and Y3 the bottom eight.
        std::int32_t* yLeft = yo + (i < 8 ? 0 : 128) + (i % 8) * 8;
        std::int32_t* yRight = yLeft + 64;
        std::int32_t* cb = cbPair[i & 1];
        std::int32_t* cr = crPair[i & 1];
        for (int j = 0; j < kSize; ++j) {
            const std::int32_t r = src[3 * j], g = src[3 * j + 1], b = src[3 * j + 2];
            (j < 8 ? yLeft[j] : yRight[j - 8]) = LumaOf(r, g, b);
            cb[j] = CbOf(r, g, b);
            cr[j] = CrOf(r, g, b);
        }
        if (i & 1) {
            std::int32_t* crRow = cro + (i / 2) * 8;
            std::int32_t* cbRow = cbo + (i / 2) * 8;
            for (int j = 0; j < 8; ++j) {
                crRow[j] = (crPair[0][2 * j] + crPair[0][2 * j + 1] + crPair[1][2 * j] +
                            crPair[1][2 * j + 1]) /
                           4;
                cbRow[j] = (cbPair[0][2 * j] + cbPair[0][2 * j + 1] + cbPair[1][2 * j] +
                            cbPair[1][2 * j + 1]) /
                           4;
            }
        }
    }
    return 1;
}

int KovaRgbFrameToBlocks(const std::uint8_t* frame, std::uint16_t width, std::uint16_t height,
                         std::int32_t* blocks) {
    const std::uint32_t columns = KovaMacroblocksAlong(width);
    const std::uint32_t rows = KovaMacroblocksAlong(height);
    for (std::uint32_t c = 0; c < columns; ++c)
        for (std::uint32_t r = 0; r < rows; ++r) {
            KovaRgbToMacroblock(frame, width, height, static_cast<std::uint16_t>(r),
                                static_cast<std::uint16_t>(c), blocks);
            blocks += kKovaMacroblockValues;
        }
    return 1;
}
