#pragma once
// Packed RGB24 test frames laid out as bottom-up 24-bit DIBs, the layout that AVI files
// store, for the checks that both layouts of the same pixels encode alike.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dib_frames {

// rgb (width x height, top row first, R, G, B) as a DIB: rows bottom first, B, G, R,
// each padded to 4 bytes with pad. Exactly sized, so that a read past the frame shows
// under the address sanitizer, and a padding byte taken for a pixel changes the result.
inline std::vector<std::uint8_t> DibOf(const std::vector<std::uint8_t>& rgb, int width, int height,
                                       std::uint8_t pad = 0xA5) {
    const std::size_t packed = static_cast<std::size_t>(width) * 3;
    const std::size_t stride = (packed + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> dib(stride * static_cast<std::size_t>(height), pad);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = rgb.data() + static_cast<std::size_t>(y) * packed;
        std::uint8_t* to = dib.data() + static_cast<std::size_t>(height - 1 - y) * stride;
        for (std::size_t x = 0; x < packed; x += 3) {
            to[x] = from[x + 2];
            to[x + 1] = from[x + 1];
            to[x + 2] = from[x];
        }
    }
    return dib;
}

} // namespace dib_frames
