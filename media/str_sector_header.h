#pragma once
// The 32-byte header in front of each STR video sector's payload.

#include <cstdint>
#include <string>

#include "media/str_format.h"
#include "platform/mmio.h"

// The base form: id, type, sector number within the frame, sectors of the frame,
// frame number (from 1) and frame bytes; bytes 16-31 are zero.
class CStrSectorHeader {
public:
    CStrSectorHeader() = default;
    virtual ~CStrSectorHeader() = default;

    // All 32 bytes, little-endian field by field; false when any byte was not written.
    virtual bool Write(HMMIO file);
    // All 32 bytes; false on a short read, so a torn header is never taken as one.
    virtual bool Read(HMMIO file);
    virtual std::uint16_t GetWidth() { return 0; }
    virtual std::uint16_t GetHeight() { return 0; }
    virtual void Dump();

    std::uint16_t id = kStrHeaderId;
    std::uint16_t type = kStrTypeBase;
    std::uint16_t secCount = 0;
    std::uint16_t nSectors = 0;
    std::uint32_t frameCount = 1;
    std::uint32_t frameSize = 0;

protected:
    static constexpr std::uint32_t kCommonBytes = 16;
    void StoreCommon(std::uint8_t* bytes) const;
    void LoadCommon(const std::uint8_t* bytes);
};

// The video form adds the frame size and the first two words of the frame's
// bitstream, which the console's player reads before the payload.
class CStrVideoHeader : public CStrSectorHeader {
public:
    CStrVideoHeader() { type = kStrTypeVideo; }

    bool Write(HMMIO file) override;
    bool Read(HMMIO file) override;
    std::uint16_t GetWidth() override { return static_cast<std::uint16_t>(m_width_height); }
    std::uint16_t GetHeight() override { return static_cast<std::uint16_t>(m_width_height >> 16); }
    void Dump() override;

    // Sets kovaCom and vlcHead from the start of a bitstream; bytes missing from a
    // short one count as zero.
    void SetBitstreamWords(const std::uint8_t* bits, std::uint32_t size);

    std::uint32_t m_width_height = 0; // height << 16 | width
    std::uint32_t kovaCom = 0;
    std::uint32_t vlcHead = 0;
};
