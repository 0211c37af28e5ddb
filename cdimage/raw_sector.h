#pragma once

#include <cstddef>
#include <optional>

namespace quillon {

// A raw CD sector: sync field, header (minute, second, frame, mode), subheader,
// user data, error codes.
inline constexpr std::size_t kRawSectorBytes = 2352;
inline constexpr std::size_t kSyncBytes = 12;
inline constexpr std::size_t kMinuteOffset = 12;
inline constexpr std::size_t kSecondOffset = 13;
inline constexpr std::size_t kSubheaderOffset = 16;
inline constexpr std::size_t kDataOffset = 24;
inline constexpr std::size_t kDataBytes = 2048;

// Output sector sizes and the part of the raw sector each one keeps.
inline constexpr int kRawSectorSize = 2352;
inline constexpr int kMode2SectorSize = 2336;
inline constexpr int kDataSectorSize = 2048;

struct SectorSlice {
    std::size_t offset;
    std::size_t length;
};

constexpr std::optional<SectorSlice> SliceForSectorSize(int sectorSize) {
    switch (sectorSize) {
    case kRawSectorSize:
        return SectorSlice{0, kRawSectorBytes};
    case kMode2SectorSize:
        return SectorSlice{kSubheaderOffset, kRawSectorBytes - kSubheaderOffset};
    case kDataSectorSize:
        return SectorSlice{kDataOffset, kDataBytes};
    default:
        return std::nullopt;
    }
}

} // namespace quillon
