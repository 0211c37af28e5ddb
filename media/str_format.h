#pragma once
// Facts of the STR sector stream format: a plain run of sectors with no file
// header. The 2048-byte form holds video sectors only (32-byte header, 2016 payload
// bytes); the 2336-byte form is the XA Mode 2 sector without sync, header and error
// correction, so that sound sectors can stand between the video sectors.

#include <array>
#include <cstdint>

#include "codec/xa_format.h"        // the XA sector the 2336-byte form is made of
#include "media/stream_mode.h"      // kStrSectorPayload, the 2016-byte payload
#include "platform/reader_limits.h" // kMaxDecodedFrameBytes, kMaxFrameSectors

inline constexpr std::uint32_t kStrHeaderBytes = 32;
inline constexpr std::uint32_t kStrSectorBytes = kStrHeaderBytes + kStrSectorPayload; // 2048

inline constexpr std::uint32_t kStrSubheaderBytes = kXaSubheaderBytes;
inline constexpr std::uint32_t kStrRawSectorBytes = kXaSectorBytes;
inline constexpr std::uint32_t kStrRawDataBytes = kStrRawSectorBytes - kStrSubheaderBytes; // 2328
// What follows the payload of a video sector in the 2336-byte form.
inline constexpr std::uint32_t kStrRawTailBytes = kStrRawDataBytes - kStrSectorBytes; // 280

// Subheader of video sectors in the 2336-byte form: file 0, channel 1, submode
// real-time + data, coding information 0, written twice.
inline constexpr std::array<std::uint8_t, kStrSubheaderBytes> StrVideoSubheader = {
    0x00, 0x01, 0x48, 0x00, 0x00, 0x01, 0x48, 0x00};
inline constexpr std::uint32_t kXaSubmodeOffset = 2;
inline constexpr std::uint32_t kXaCodingOffset = 3;
inline constexpr std::uint8_t kXaSubmodeAudio = 0x04;

inline constexpr std::uint16_t kStrHeaderId = 0x0160;
inline constexpr std::uint16_t kStrTypeBase = 0x8000;
inline constexpr std::uint16_t kStrTypeVideo = 0x8001;

// A sound sector as the stream hands it out: u16 sector number within the frame,
// then the whole sector (subheader and data).
inline constexpr std::uint32_t kStrSoundRecordBytes = 2 + kStrRawSectorBytes;

// One seek index entry every so many frame starts.
inline constexpr std::uint32_t kStrIndexStep = 10;

// The STR writer's padding byte (the interleaver pads with zeros).
inline constexpr std::uint8_t kStrPadByte = 0xFF;
