#pragma once
// The stream mode: a playback description (frame rate, CD-ROM speed, interleaved
// channels, XA sound) packed into a 16-bit code, and the per-frame pattern of video
// sectors that it gives a stream.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "codec/str_sector.h"
#include "media/stream_settings.h"

class CStreamMode {
public:
    static constexpr std::uint16_t kNoMode = 0xFFFF;

    // All zero: code 0 is an ordinary code, not "no mode".
    CStreamMode() = default;
    // Splits the code and sets the mode from its parts; kNoMode stays "no mode".
    explicit CStreamMode(std::uint16_t code);
    // Sets the mode; the owner tests GetCode() for kNoMode.
    explicit CStreamMode(const StreamSettings& settings);

    // True when the mode is usable; false when it was refused (reported, code
    // kNoMode). Channels are 1 to 8.
    bool Set(const StreamSettings& settings);
    // Drops the pattern; code, frame index and position stay.
    void Reset();

    // Splits a code (not kNoMode); fps is the frame-rate row's value, 0.0 for a row
    // past the table.
    static StreamSettings Decode(std::uint16_t code);

    std::uint16_t GetCode() const { return m_code; }
    // Video sectors of the current frame (leap sector included); 0 on a refused mode.
    std::uint16_t SectorsForNextFrame() const;
    // The same for the frames after the current one, in turn: the k-th Next() gives what
    // SectorsForNextFrame will give once Advance has been called k times.
    class FramesAfter {
    public:
        explicit FramesAfter(const CStreamMode& mode);
        std::uint16_t Next();

    private:
        const CStreamMode& m_mode;
        std::uint32_t m_frame;    // the frame Next() answers for
        std::uint32_t m_position; // its position, as Advance would leave it
    };
    // Moves to the next frame; the leap sector is not counted in the position.
    void Advance();
    // One XA sector every so many sectors, computed from the code alone.
    int AudioInterval() const;

    // Each answers 0 on kNoMode.
    double GetFps() const;
    bool IsLeap2() const;
    bool IsLeap() const;
    std::uint16_t GetChannels() const;
    bool HasAudio() const;
    bool IsDoubleSpeed() const;
    bool Is37_8kHz() const;
    bool IsStereo() const;

    // Video sectors per frame over one period; empty on a refused mode.
    std::span<const std::uint16_t> Pattern() const { return m_pattern; }
    std::uint32_t FrameIndex() const { return m_frameIndex; }
    std::uint32_t SectorPosition() const { return m_sectorPosition; }

private:
    bool Flag(int bit) const;
    // The sectors of the frame `frame` of the pattern that starts at video sector
    // `position`; the pattern is not empty.
    std::uint16_t SectorsAt(std::uint32_t frame, std::uint32_t position) const;
    // Moves frame and its position on to the next frame, as Advance does; the pattern is
    // not empty.
    void Step(std::uint32_t& frame, std::uint32_t& position) const;

    std::uint16_t m_code = 0;
    std::uint32_t m_frameIndex = 0;
    std::uint32_t m_sectorPosition = 0;
    std::vector<std::uint16_t> m_pattern;
};

// value x 2016 when unit is exactly "(sectors)", else value; saturates at UINT32_MAX.
std::uint32_t FrameSizeBytes(std::uint32_t value, const std::string& unit);
// (bytes - 1) / 2016 + 1 in unsigned 32-bit arithmetic (0 bytes give 2130441).
std::uint32_t SectorsOfBytes(std::uint32_t bytes);
