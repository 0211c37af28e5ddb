#pragma once
// Raw 24-bit RGB frames, one file per frame of a numbered sequence. A frame file
// holds GetFrameBytes() bytes: the packed top-down RGB24 frame, then padding that
// carries nothing (none when the width is a multiple of 4).

#include <string>
#include <string_view>

#include "media/mov_base.h"
#include "media/sequence_files.h"

class CRgbSeq : public CMovVideo {
public:
    // mode "r" reads (the named file must exist); anything else writes.
    CRgbSeq(const std::string& name, std::uint16_t width, std::uint16_t height,
            std::string_view mode);
    ~CRgbSeq() override = default;

    bool Open(std::string_view mode);

    bool GetFrame(CDynArray& frame, std::int32_t index) override;
    bool GetFrameDib(CDynArray& dib, std::int32_t index) override;
    bool ReadsStoredBytes(FrameLayout layout) override { return layout == FrameLayout::kRgb24; }
    bool ReadsFramesOnAnyThread(FrameLayout layout) override { return ReadsStoredBytes(layout); }
    bool ReadStoredFrame(FrameLayout layout, std::uint8_t* into, std::int32_t index) override;
    std::string FrameFileName(std::int32_t index) const override {
        return m_files.FrameName(index);
    }
    // Writes the first bytes bytes of frame as the file of frame index; bytes the
    // buffer does not hold are written as zeros. A file that cannot be created or is
    // written short is reported and fails the frame.
    bool WriteFrame(const CDynArray& frame, std::uint32_t bytes, std::int32_t index) override;

private:
    // Reads the whole frame file of index into buffer; false, silently, when it is
    // missing or shorter than GetFrameBytes().
    bool ReadFrameFile(CDynArray& buffer, std::int32_t index);

    SequenceFiles m_files;
};
