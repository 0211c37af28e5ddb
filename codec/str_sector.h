#pragma once
// Payload bytes of one STR video sector: how KOVA frames are cut up on a disc, and
// the unit of frame size limits given in sectors.

#include <cstdint>

inline constexpr std::uint32_t kStrSectorPayload = 2016;
