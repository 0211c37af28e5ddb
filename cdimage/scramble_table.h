#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cdimage/raw_sector.h"

namespace quillon {

// Everything after the sync field is scrambled.
inline constexpr std::size_t kScrambledBytes = kRawSectorBytes - kSyncBytes;

// The CD-ROM sector scrambler: a 15-bit shift register with feedback x^15 + x + 1,
// preset to 1, its output bits packed least significant first.
constexpr std::array<std::uint8_t, kScrambledBytes> MakeScrambleTable() {
    std::array<std::uint8_t, kScrambledBytes> table{};
    std::uint16_t shiftRegister = 1;
    for (auto& byte : table) {
        std::uint8_t value = 0;
        for (int bit = 0; bit < 8; ++bit) {
            value = static_cast<std::uint8_t>(value | ((shiftRegister & 1U) << bit));
            const unsigned feedback = (shiftRegister ^ (shiftRegister >> 1)) & 1U;
            shiftRegister = static_cast<std::uint16_t>((shiftRegister >> 1) | (feedback << 14));
        }
        byte = value;
    }
    return table;
}

inline constexpr std::array<std::uint8_t, kScrambledBytes> ScrambleTable = MakeScrambleTable();

static_assert(ScrambleTable[0] == 0x01 && ScrambleTable[1] == 0x80 && ScrambleTable[3] == 0x60);

} // namespace quillon
