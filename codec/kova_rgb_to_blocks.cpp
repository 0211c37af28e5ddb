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
    const std::uint32_t lastColumn = width - 1u;
    const std::uint32_t lastLine = height - 1u;
    const std::size_t stride = std::size_t{width} * 3;

    // Source byte offset of each of the 16 columns; narrow frames repeat the last one.
    std::size_t columnOffset[kSize];
    for (int j = 0; j < kSize; ++j)
        columnOffset[j] = std::size_t{std::min<std::uint32_t>(x0 + j, lastColumn)} * 3;

    std::int32_t cb[kSize][kSize], cr[kSize][kSize];
    std::int32_t* cro = out;
    std::int32_t* cbo = out + 64;
    std::int32_t* yo = out + 128;
    for (int i = 0; i < kSize; ++i) {
        const std::uint32_t line = std::min<std::uint32_t>(std::uint32_t{row} * kSize + i, lastLine);
        const std::uint8_t* src = frame + line * stride;
        // Y0 and Y1 take the top eight lines, Y2 and Y3 the bottom eight.
        std::int32_t* yLine = yo + (i < 8 ? 0 : 128) + (i % 8) * 8;
        for (int j = 0; j < kSize; ++j) {
            const std::uint8_t* p = src + columnOffset[j];
            const std::int32_t r = p[0], g = p[1], b = p[2];
            yLine[(j < 8 ? 0 : 64) + j % 8] = LumaOf(r, g, b);
            cb[i][j] = CbOf(r, g, b);
            cr[i][j] = CrOf(r, g, b);
        }
    }
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            cro[8 * i + j] = (cr[2 * i][2 * j] + cr[2 * i][2 * j + 1] + cr[2 * i + 1][2 * j] +
                              cr[2 * i + 1][2 * j + 1]) /
                             4;
            cbo[8 * i + j] = (cb[2 * i][2 * j] + cb[2 * i][2 * j + 1] + cb[2 * i + 1][2 * j] +
                              cb[2 * i + 1][2 * j + 1]) /
                             4;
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
