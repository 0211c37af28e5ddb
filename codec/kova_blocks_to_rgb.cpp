#include "codec/kova_blocks_to_rgb.h"

#include <algorithm>

namespace {
inline std::uint8_t ToByte(std::int32_t v) {
    return static_cast<std::uint8_t>(std::clamp(v, -128, 127) + 128);
}
} // namespace

void KovaMacroblockToRgb(const std::int32_t* macroblock, std::uint8_t* r, std::uint8_t* g,
                         std::uint8_t* b) {
    const std::int32_t* cr = macroblock;
    const std::int32_t* cb = macroblock + 64;
    const std::int32_t* luma = macroblock + 128;
    for (int y = 0; y < 16; ++y) {
        // Y0 and Y1 cover the top half, Y2 and Y3 the bottom half.
        const std::int32_t* yRow = luma + (y < 8 ? 0 : 128) + (y % 8) * 8;
        const std::int32_t* crRow = cr + (y / 2) * 8;
        const std::int32_t* cbRow = cb + (y / 2) * 8;
        for (int x = 0; x < 16; ++x) {
            const std::int32_t lum = yRow[(x < 8 ? 0 : 64) + x % 8];
            const std::int32_t vr = crRow[x / 2];
            const std::int32_t vb = cbRow[x / 2];
            const int i = 16 * y + x;
            r[i] = ToByte(lum + ((91881 * vr + 32768) >> 16));
            g[i] = ToByte(lum + ((-22525 * vb - 46812 * vr + 32768) >> 16));
            b[i] = ToByte(lum + ((116130 * vb + 32768) >> 16));
        }
    }
}
