#pragma once

#include <cstdint>
#include <cstdio>

namespace quillon {

enum class ConversionStatus {
    Done,        // every record up to the end mark was read; see sectorsWritten
    BadLength,   // the input's length does not fit the record layout
    ReadFailed,  // the input could not be measured or read
    WriteFailed, // a write to the output failed or came up short
};

struct ConversionResult {
    ConversionStatus status = ConversionStatus::Done;
    std::uint64_t sectorsWritten = 0;
};

// Descrambles the sectors of a ready-to-burn image and writes the chosen part of
// every sector of the data area to `output`. The input is read from its start;
// `sectorSize` is 2352, 2336 or 2048.
ConversionResult ConvertImage(std::FILE* input, std::FILE* output, int sectorSize,
                              bool keepSystemArea);

} // namespace quillon
