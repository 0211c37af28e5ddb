#pragma once
// Facts of the KOVA frame format shared by the encoder and the decoder.
//
// A frame is a bit sequence, most significant bit first, packed into 16-bit units
// that are stored little-endian: header (code count, mode, quantiser scale, image
// version), the macroblocks in column-major order, a 10-bit end code and zero bits
// up to a multiple of 32. In memory both sides work on 32-bit words whose bit 31 is
// the first bit; SwapHalfwords turns such words into the stored unit order.

#include <cstdint>

inline constexpr std::uint16_t kKovaMode = 0x3800;
inline constexpr std::uint32_t kKovaModeAcceptMask = 0x1800; // decoder: 0x1000 or 0x1800
inline constexpr std::uint32_t kKovaModeAcceptBit = 0x1000;
inline constexpr unsigned kKovaHeaderFieldBits = 16;

inline constexpr unsigned kKovaEndCodeBits = 10;
inline constexpr std::uint32_t kKovaEndCodeV2 = 0x1FF;
inline constexpr std::uint32_t kKovaEndCodeV3 = 0x3FF;

inline constexpr std::uint32_t kKovaEobCode = 0x2; // "10"
inline constexpr unsigned kKovaEobBits = 2;
inline constexpr unsigned kKovaDcBits = 10;         // versions other than 3
inline constexpr unsigned kKovaEscapeWordBits = 16; // run (6 bits) and level (10 bits)

// Run-level words as the console's unit receives them; two values are reserved.
inline constexpr std::uint16_t kKovaEobWord = 0xFE00;
inline constexpr std::uint16_t kKovaEscapeWord = 0x7C1F;

inline constexpr int kKovaLevelMin = -512;
inline constexpr int kKovaLevelMax = 511;
inline constexpr int kKovaMaxScale = 63;
inline constexpr int kKovaSearchStartScale = 32;  // what a start scale of 0 means
inline constexpr int kKovaLastCodedPosition = 61; // zig-zag positions 62 and 63 are never coded

inline constexpr int kKovaBlockValues = 64;
inline constexpr int kKovaBlocksPerMacroblock = 6; // Cr, Cb, Y0, Y1, Y2, Y3
inline constexpr int kKovaMacroblockValues = kKovaBlockValues * kKovaBlocksPerMacroblock;
inline constexpr int kKovaMacroblockSize = 16;

// Both engine buffers hold this much per macroblock; the bitstream buffer is used as
// three try slots of a third each.
inline constexpr std::uint32_t kKovaBufferBytesPerMacroblock = 1536;
inline constexpr unsigned kKovaTrySlots = 3;
inline constexpr std::uint32_t kKovaSlotBytesPerMacroblock =
    kKovaBufferBytesPerMacroblock / kKovaTrySlots;

// The code count field: one unit of 32 for every started 64 run-level codes.
constexpr std::uint16_t KovaCodeCountField(std::uint32_t codes) {
    return static_cast<std::uint16_t>((codes + 63) / 64 * 32);
}

// Macroblock columns (or rows) for a frame side in pixels.
constexpr std::uint32_t KovaMacroblocksAlong(std::uint32_t pixels) {
    return (pixels + kKovaMacroblockSize - 1) / kKovaMacroblockSize;
}

// Left edge of a macroblock column: every column after the first moves left so the
// last one ends exactly at the right edge of the frame.
constexpr std::uint32_t KovaMacroblockLeft(std::uint32_t column, std::uint32_t width) {
    const std::uint32_t rest = width % kKovaMacroblockSize;
    if (column == 0 || rest == 0)
        return column * kKovaMacroblockSize;
    return column * kKovaMacroblockSize - (kKovaMacroblockSize - rest);
}

// Exchanges the two 16-bit halves of each word.
void SwapHalfwords(std::uint32_t* words, std::uint32_t count);
