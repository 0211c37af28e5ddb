/*
 * Appends integers and four-byte ids to a vector, so that a test can assemble a file field by
 * field.
 */
#pragma once
// Little-endian byte building for hand-made test files.

#include <cstdint>
#include <vector>

namespace test_bytes {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// 0x12345678 is appended as 78 56 34 12.
inline void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Reads four characters, so id must have that many; no terminator is written.
inline void PutId(Bytes& b, const char* id) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(id[i]));
}

} // namespace test_bytes
