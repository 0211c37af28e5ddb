/*
 * Rotates each word by 16 bits in place, so a second call restores it.
 */
#include "codec/kova_bitstream.h"

void SwapHalfwords(std::uint32_t* words, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i)
        words[i] = (words[i] << 16) | (words[i] >> 16);
}
