/*
 * XORs a raw sector in place against a table.
 */
#include "cdimage/descrambler.h"

#include "cdimage/scramble_table.h"

namespace quillon {

void DescrambleSector(std::span<std::uint8_t, kRawSectorBytes> sector) {
    // Dropping the sync field here makes ScrambleTable[0] pair with the first byte after it.
    const auto scrambled = sector.subspan<kSyncBytes>();
    for (std::size_t i = 0; i < scrambled.size(); ++i) {
        scrambled[i] ^= ScrambleTable[i];
    }
}

} // namespace quillon
