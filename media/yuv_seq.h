#pragma once
// Raw UYVY frames (4:2:2, two bytes a pixel), one file per frame of a numbered
// sequence, read only. A frame file holds at least 2 x width x height bytes: groups of
// U, Y0, V, Y1 in raster order from the top, each giving two pixels.

#include <array>
#include <string>
#include <string_view>

#include "media/mov_base.h"
#include "media/sequence_files.h"

// The conversion tables, indexed by a byte value i with d = i - 128, each rounded
// half away from zero; the luma offset (19) is taken off in the pixel formula.
struct UyvyTables {
    std::array<int, 256> blueFromU;  // 2.024 d
    std::array<int, 256> redFromV;   // 1.594 d
    std::array<int, 256> greenFromU; // 0.393 d
    std::array<int, 256> greenFromV; // 0.812 d
    std::array<int, 256> luma;       // 1.164 i
};
const UyvyTables& UyvyConversionTables();

class CYuvSeq : public CMovVideo {
public:
    // mode "r" reads (the named file must exist); any other mode fails the object, as
    // UYVY frames cannot be written.
    CYuvSeq(const std::string& name, std::uint16_t width, std::uint16_t height,
            std::string_view mode);
    ~CYuvSeq() override = default;

    bool Open(std::string_view mode);

    bool GetFrame(CDynArray& frame, std::int32_t index) override;
    bool GetFrameDib(CDynArray& dib, std::int32_t index) override;
    std::string FrameFileName(std::int32_t index) const override {
        return m_files.FrameName(index);
    }

    // Reads the UYVY file name as packed RGB24 into rgb; a file that cannot be opened
    // or holds fewer than 2 x width x height bytes is reported.
    static bool ReadYuvFile(const std::string& name, CDynArray& rgb, std::uint16_t width,
                            std::uint16_t height);

private:
    SequenceFiles m_files;
};
