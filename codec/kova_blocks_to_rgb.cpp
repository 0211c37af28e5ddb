#include "codec/kova_blocks_to_rgb.h"

#include <algorithm>

namespace {

// Luma and chroma come clamped to -256 to 255, so a pixel's sum lies within +-1024;
// one table turns it into the byte clamp(v, -128, 127) + 128.
constexpr int kSumBias = 1024;
struct ByteTable {
    std::uint8_t v[2 * kSumBias];
    ByteTable() {
        for (int i = 0; i < 2 * kSumBias; ++i)
            v[i] = static_cast<std::uint8_t>(std::clamp(i - kSumBias, -128, 127) + 128);
    }
};
const ByteTable g_bytes;

inline std::uint8_t ToByte(std::int32_t sum) { return g_bytes.v[sum + kSumBias]; }

// Each chroma sample serves a 2 x 2 square: its three colour terms are worked out once
// and added to the four luma values. store(i, r, g, b) receives pixel i = 16 y + x.
template <class Store> void ToRgb(const std::int32_t* macroblock, Store store) {
    const std::int32_t* cr = macroblock;
    const std::int32_t* cb = macroblock + 64;
    const std::int32_t* luma = macroblock + 128;
    std::int32_t tr[64], tg[64], tb[64];
    for (int i = 0; i < 64; ++i) {
        tr[i] = (91881 * cr[i] + 32768) >> 16;
        tg[i] = (-22525 * cb[i] - 46812 * cr[i] + 32768) >> 16;
        tb[i] = (116130 * cb[i] + 32768) >> 16;
    }
    for (int y = 0; y < 16; ++y) {
        // Y0 and Y1 cover the top half, Y2 and Y3 the bottom half.
        const std::int32_t* yRow = luma + (y < 8 ? 0 : 128) + (y % 8) * 8;
        for (int half = 0; half < 2; ++half) {
            const std::int32_t* lum = yRow + 64 * half;
            const int c = (y / 2) * 8 + 4 * half;
            for (int x = 0; x < 8; ++x) {
                const int k = c + x / 2;
                store(16 * y + 8 * half + x, ToByte(lum[x] + tr[k]), ToByte(lum[x] + tg[k]),
                      ToByte(lum[x] + tb[k]));
            }
        }
    }
}

} // namespace

void KovaMacroblockToRgb(const std::int32_t* macroblock, std::uint8_t* r, std::uint8_t* g,
                         std::uint8_t* b) {
    ToRgb(macroblock, [=](int i, std::uint8_t vr, std::uint8_t vg, std::uint8_t vb) {
        r[i] = vr;
        g[i] = vg;
        b[i] = vb;
    });
}

void KovaMacroblockToRgbTile(const std::int32_t* macroblock, std::uint8_t* tile) {
    ToRgb(macroblock, [=](int i, std::uint8_t vr, std::uint8_t vg, std::uint8_t vb) {
        tile[3 * i] = vr;
        tile[3 * i + 1] = vg;
        tile[3 * i + 2] = vb;
    });
}
