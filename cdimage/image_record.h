#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "cdimage/raw_sector.h"

namespace quillon {

// A ready-to-burn image: a file header, then one fixed-size record per sector,
// each a record header followed by the scrambled raw sector.
inline constexpr std::uint64_t kFileHeaderBytes = 512;
inline constexpr std::size_t kRecordHeaderBytes = 208;
inline constexpr std::size_t kRecordBytes = kRecordHeaderBytes + kRawSectorBytes;
static_assert(kRecordBytes == 2560);

// Byte of the record header that marks the end of the image.
inline constexpr std::size_t kEndMarkOffset = 12;
inline constexpr std::uint8_t kEndMark = 0x0A;

// The number of records of an image of this length, or nothing when the length
// does not fit the layout.
constexpr std::optional<std::uint64_t> RecordCount(std::uint64_t length) {
    if (length < kFileHeaderBytes || (length - kFileHeaderBytes) % kRecordBytes != 0) {
        return std::nullopt;
    }
    return (length - kFileHeaderBytes) / kRecordBytes;
}

} // namespace quillon
