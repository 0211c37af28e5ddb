#include "cdimage/image_converter.h"

#include <array>
#include <optional>
#include <span>
#include <stdexcept>

#include <stdio.h> // fseeko, ftello: 64-bit offsets

#include "cdimage/descrambler.h"
#include "cdimage/image_record.h"
#include "cdimage/raw_sector.h"

namespace quillon {

namespace {

// The first 16 sectors of the data area.
constexpr unsigned kSystemAreaSectors = 16;
// Sectors of the lead-in carry a minute of 0xA0 or above.
constexpr std::uint8_t kLeadInMinute = 0xA0;
// The two-second pregap in front of the first data sector.
constexpr std::uint8_t kPregapSeconds = 2;

// Decides, sector by sector in input order, which descrambled sectors belong to
// the output.
class SectorSelector {
public:
    explicit SectorSelector(bool keepSystemArea) : keepSystemArea_(keepSystemArea) {}

    bool Take(std::span<const std::uint8_t, kRawSectorBytes> sector) {
        if (sector[kMinuteOffset] >= kLeadInMinute) {
            return false;
        }
        // Only the pregap before the first taken sector is dropped; later
        // sectors are taken whatever their second.
        if (!taken_ && sector[kSecondOffset] < kPregapSeconds) {
            return false;
        }
        taken_ = true;
        if (keepSystemArea_) {
            return true;
        }
        if (systemAreaSeen_ < kSystemAreaSectors) {
            ++systemAreaSeen_;
            return false;
        }
        return true;
    }

private:
    bool keepSystemArea_;
    bool taken_ = false;
    unsigned systemAreaSeen_ = 0;
};

std::optional<std::uint64_t> FileLength(std::FILE* file) {
    if (fseeko(file, 0, SEEK_END) != 0) {
        return std::nullopt;
    }
    const off_t length = ftello(file);
    if (length < 0 || fseeko(file, 0, SEEK_SET) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(length);
}

} // namespace

ConversionResult ConvertImage(std::FILE* input, std::FILE* output, int sectorSize,
                              bool keepSystemArea) {
    const auto slice = SliceForSectorSize(sectorSize);
    if (!slice) {
        throw std::invalid_argument("sector size must be 2352, 2336 or 2048");
    }
    ConversionResult result;
    const auto length = FileLength(input);
    if (!length) {
        result.status = ConversionStatus::ReadFailed;
        return result;
    }
    const auto records = RecordCount(*length);
    if (!records) {
        result.status = ConversionStatus::BadLength;
        return result;
    }

    // Records lie back to back behind the file header, so they are read in turn.
    if (fseeko(input, static_cast<off_t>(kFileHeaderBytes), SEEK_SET) != 0) {
        result.status = ConversionStatus::ReadFailed;
        return result;
    }
    SectorSelector selector(keepSystemArea);
    std::array<std::uint8_t, kRecordBytes> record{};
    const std::span<std::uint8_t, kRawSectorBytes> sector(record.data() + kRecordHeaderBytes,
                                                          kRawSectorBytes);
    for (std::uint64_t k = 0; k < *records; ++k) {
        if (std::fread(record.data(), 1, record.size(), input) != record.size()) {
            result.status = ConversionStatus::ReadFailed;
            return result;
        }
        if (record[kEndMarkOffset] == kEndMark) {
            break;
        }
        DescrambleSector(sector);
        if (!selector.Take(sector)) {
            continue;
        }
        if (std::fwrite(sector.data() + slice->offset, 1, slice->length, output) != slice->length) {
            result.status = ConversionStatus::WriteFailed;
            return result;
        }
        ++result.sectorsWritten;
    }
    if (std::fflush(output) != 0) {
        result.status = ConversionStatus::WriteFailed;
    }
    return result;
}

} // namespace quillon
