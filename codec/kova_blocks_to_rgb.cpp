/*
 * Converts a decoded macroblock through the kernel in use; the planar form splits its packed
 * result.
 */
#include "codec/kova_blocks_to_rgb.h"

#include "codec/kova_kernels.h"

void KovaMacroblockToRgb(const std::int32_t* macroblock, std::uint8_t* r, std::uint8_t* g,
                         std::uint8_t* b) {
    // Lines follow each other without gaps: 16 pixels of 3 bytes make the stride of 48.
    std::uint8_t tile[16 * 16 * 3];
    KovaMacroblockToRgb24(macroblock, tile, 48);
    for (int i = 0; i < 256; ++i) {
        r[i] = tile[3 * i];
        g[i] = tile[3 * i + 1];
        b[i] = tile[3 * i + 2];
    }
}

void KovaMacroblockToRgb24(const std::int32_t* macroblock, std::uint8_t* out, std::size_t stride) {
    KovaKernelsInUse().macroblockToRgb(macroblock, out, stride);
}
