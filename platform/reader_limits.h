#pragma once
// The largest values read from a file that the readers accept. A value beyond them
// is refused (or, where said, cut down) before anything is allocated or counted
// from it, so that no hostile header can make a reader allocate without bound or
// wrap a byte count.

#include <cstdint>

// Frame sides travel as 16-bit values through the frame conversions, the KOVA
// codec and the STR sector header.
inline constexpr std::uint32_t kMaxFrameSide = 0xFFFF;
// AVI frames are narrower: four bytes per pixel of such a frame stay below 2^32,
// so no frame byte count wraps.
inline constexpr std::uint32_t kAviMaxFrameSide = 16384;

// Frame buffers are sized in 32 bits; a frame (also as a DIB) must fit them.
inline constexpr std::uint64_t kMaxFrameBytes = 0xFFFFFFFFu;
// A KOVA-coded frame (STR or BS): its decoded 24-bit DIB, and also a BS file as a
// whole, stay below this. A bound on what a width and height read from a file may
// make us allocate.
inline constexpr std::uint64_t kMaxDecodedFrameBytes = 64ull << 20;

// A frame's sector count is a 16-bit field of the STR sector header; a reader also
// never takes more sectors than the file holds from the frame on.
inline constexpr std::uint32_t kMaxFrameSectors = 0xFFFF;

// A RIFF chunk size is 32 bits; a reader takes no chunk past the end of its parent
// or of the file. Larger stream formats than this are not kept (their size still
// is); a video format must be far smaller still to be a bitmap header.
inline constexpr std::uint32_t kAviMaxFormatBytes = 64 * 1024;
inline constexpr std::uint32_t kMaxVideoFormatBytes = 2048;
// A sound block is described by 16 bits of the wave format record.
inline constexpr std::uint32_t kMaxSoundBlockBytes = 0xFFFF;

// Sound byte counts are 32 bits wide; a longer source gives its first 4 GiB.
inline constexpr std::uint64_t kMaxSoundBytes = 0xFFFFFFFFu;

// Sound is mono or stereo, at a rate some real file has; a header claiming another
// is damaged or hostile.
inline constexpr std::uint32_t kMinSoundRate = 1000;
inline constexpr std::uint32_t kMaxSoundRate = 768000;
