#pragma once

// Builds ready-to-burn images for the tests, with a scrambler of the tests' own so
// that the program's table is checked against an independent one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace quillon_test {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kSectorBytes = 2352;
constexpr std::size_t kFileHeader = 512;
constexpr std::size_t kRecordHeader = 208;

// The scramble sequence, computed bit by bit from the shift register's 15 cells
// (cell 0 is the output; the new cell 14 is cell 0 XOR cell 1).
inline Bytes ScrambleSequence(std::size_t length) {
    std::array<int, 15> cells{};
    cells[0] = 1;
    Bytes sequence(length, 0);
    for (std::size_t i = 0; i < length * 8; ++i) {
        if (cells[0] != 0) {
            sequence[i / 8] = static_cast<std::uint8_t>(sequence[i / 8] | (1 << (i % 8)));
        }
        const int incoming = cells[0] ^ cells[1];
        for (std::size_t c = 0; c + 1 < cells.size(); ++c) {
            cells[c] = cells[c + 1];
        }
        cells[14] = incoming;
    }
    return sequence;
}

inline Bytes Scramble(Bytes sector) {
    static const Bytes sequence = ScrambleSequence(kSectorBytes - 12);
    for (std::size_t i = 12; i < kSectorBytes; ++i) {
        sector[i] ^= sequence[i - 12];
    }
    return sector;
}

struct Address {
    std::uint8_t minute; // stored as is (BCD, or 0xA0 and above for lead-in codes)
    std::uint8_t second;
    std::uint8_t frame;
};

// A plain mode 2 sector at `address` whose other bytes follow from `seed`.
inline Bytes PlainSector(Address address, unsigned seed) {
    Bytes sector(kSectorBytes);
    for (std::size_t i = 0; i < kSectorBytes; ++i) {
        sector[i] = static_cast<std::uint8_t>(i * 7 + seed * 31 + (i >> 8));
    }
    sector[0] = 0x00;
    for (std::size_t i = 1; i < 11; ++i) {
        sector[i] = 0xFF;
    }
    sector[11] = 0x00;
    sector[12] = address.minute;
    sector[13] = address.second;
    sector[14] = address.frame;
    sector[15] = 0x02;
    return sector;
}

// The image file of these plain sectors; `endAt` puts the end mark in that
// record's header.
inline Bytes ImageOf(const std::vector<Bytes>& plainSectors,
                     std::optional<std::size_t> endAt = std::nullopt) {
    Bytes image(kFileHeader, 0xEE);
    for (std::size_t k = 0; k < plainSectors.size(); ++k) {
        Bytes header(kRecordHeader, 0x5A);
        if (endAt == k) {
            header[12] = 0x0A;
        }
        image.insert(image.end(), header.begin(), header.end());
        const Bytes scrambled = Scramble(plainSectors[k]);
        image.insert(image.end(), scrambled.begin(), scrambled.end());
    }
    return image;
}

// What an output of `sectorSize` holds for one plain sector.
inline Bytes SliceOf(const Bytes& sector, int sectorSize) {
    const std::size_t offset = sectorSize == 2352 ? 0 : sectorSize == 2336 ? 16 : 24;
    return Bytes(sector.begin() + static_cast<std::ptrdiff_t>(offset),
                 sector.begin() + static_cast<std::ptrdiff_t>(offset + sectorSize));
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A fresh directory per test, removed afterwards.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name)
        : path_(std::filesystem::temp_directory_path() /
                ("quillon_" + name + "_" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace quillon_test
