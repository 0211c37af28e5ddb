#pragma once
// A numbered sequence of TIM images, one image a frame, read as a video source.
// Every frame file is opened, decoded into packed RGB24 and closed on its own, so
// each may carry its own colour table; the frame size is the first file's.

#include <cstdint>
#include <span>
#include <string>

#include "media/mov_base.h"
#include "platform/mmio.h"

class CTimSeq : public CMovVideo {
public:
    // The fields of a colour table or pixel block header that are used.
    struct BlockHeader {
        std::uint32_t length = 0;
        std::uint16_t width = 0; // pixel blocks: in 16-bit units
        std::uint16_t height = 0;
    };

    // name is one file of the sequence; only reading ("r...") is possible. IsBad()
    // tells whether the first file could be understood.
    CTimSeq(const char* name, const char* mode);
    ~CTimSeq() override = default;

    bool GetFrame(CDynArray& frame, std::int32_t index) override;
    bool GetFrameDib(CDynArray& frame, std::int32_t index) override;
    std::string FrameFileName(std::int32_t index) const override;

    // Decodes frame file index into rgb (grown to the sequence's frame size, which
    // *bytes receives). A file that cannot be opened gives false without a message.
    bool ReadTimFile(std::uint32_t index, CDynArray& rgb, std::uint32_t* bytes);
    // Reads a colour table block of exactly `expected` entries into entries (which
    // holds at least that many); the entries read, or 0 after a message.
    static std::uint16_t ReadClut(const char* name, HMMIO file, std::uint16_t* entries,
                                  std::uint16_t expected);
    // The pixel readers of the four modes, each given the file just behind its header.
    bool ReadPixels4(const char* name, HMMIO file, CDynArray& rgb, std::uint32_t* bytes);
    bool ReadPixels8(const char* name, HMMIO file, CDynArray& rgb, std::uint32_t* bytes);
    bool ReadPixels16(const char* name, HMMIO file, CDynArray& rgb, std::uint32_t* bytes);
    bool ReadPixels24(const char* name, HMMIO file, CDynArray& rgb, std::uint32_t* bytes);

private:
    bool ReadFirstFile();
    bool ReadIndexedPixels(const char* name, HMMIO file, CDynArray& rgb, std::uint32_t* bytes,
                           std::uint16_t clutEntries, std::uint32_t pixelsPerWord);
    bool ReadWordPixels(const char* name, HMMIO file, CDynArray& rgb, std::uint32_t* bytes,
                        std::span<const std::uint16_t> clut, std::uint32_t pixelsPerWord);
    // Reads the pixel block header and sizes rgb for one frame; false after a message.
    bool BeginPixels(const char* name, HMMIO file, BlockHeader& block, CDynArray& rgb,
                     std::uint32_t* bytes);

    std::string m_extension;
    std::string m_prefix;
    std::string m_pattern;
    std::int32_t m_first = 0;
};

// One 16-bit colour word (5 bits each of red, green and blue from the low end; bit
// 15 ignored) as the three bytes red, green, blue.
void TimColourToRgb(std::uint16_t colour, std::uint8_t* rgb);
