#pragma once
// A video file open in a viewer: the source the factories made, the frame on show
// and the Encode preview, both as bottom-up 24-bit DIBs.

#include <cstdint>
#include <memory>
#include <string>

#include "codec/dyn_array.h"
#include "media/mov_base.h"
#include "platform/ui_services.h"

class CVideoDoc {
public:
    CVideoDoc() = default;
    virtual ~CVideoDoc();
    CVideoDoc(const CVideoDoc&) = delete;
    CVideoDoc& operator=(const CVideoDoc&) = delete;

    // Opens path by its extension and shows its first frame, also as the preview.
    // Raw frame files ask for their size. CFileException when no source can be made.
    void Load(const std::string& path);
    // A video has nothing to save: the file is left exactly as it is.
    bool Store() const { return true; }

    // Loads frame n on show; false without a source or when the frame cannot be read
    // (the buffer then holds what the reader left).
    bool SetFrame(std::uint32_t n);
    // The frames' header for drawing, null without a source.
    BITMAPINFOHEADER* GetBitmapInfo() const;
    // Encodes the frame on show with the current KOVA settings into the preview;
    // true when a preview was made, else the preview stays as it was.
    bool EncodePreview();

    CMovVideo* Source() const { return m_source.get(); }
    std::uint32_t FrameCount() const { return m_source ? m_source->GetFrameCount() : 0; }
    // Both buffers hold a whole frame once a source is loaded.
    const CDynArray& Frame() const { return m_frame; }
    const CDynArray& Preview() const { return m_preview; }
    const std::string& PathName() const { return m_path; }
    // What the factories may take from this document: the frame size.
    OpenDocumentInfo Describe() const;

private:
    std::unique_ptr<CMovVideo> m_source;
    CDynArray m_frame;
    CDynArray m_preview;
    std::string m_path;
};
