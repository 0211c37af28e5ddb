#pragma once

#include <cstdint>
#include <span>

#include "cdimage/raw_sector.h"

namespace quillon {

// Undoes the scrambling of a raw sector in place; the sync field is left as it is.
// Scrambling is an XOR, so this also scrambles a plain sector.
void DescrambleSector(std::span<std::uint8_t, kRawSectorBytes> sector);

} // namespace quillon
