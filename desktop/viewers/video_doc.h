#pragma once
// A video file open in a viewer: the source the factories made, the frame on show
// and the Encode preview, both as bottom-up 24-bit DIBs.

#include <cstdint>
#include <memory>
#include <string>

#include "codec/dyn_array.h"
#include "desktop/framework/document.h"
#include "media/mov_base.h"

class CVideoDoc : public CDocument {
public:
    CVideoDoc() = default;
    ~CVideoDoc() override;

    // Opens path by its extension and shows its first frame, also as the preview.
    // Raw frame files ask for their size. CFileException when no source can be made.
    bool OnOpenDocument(const std::string& path) override;
    // A video has nothing to save: the file is left exactly as it is. The parameter
    // windows' values are still taken over, as on opening.
    bool OnSaveDocument(const std::string& path) override;
    // What the factories may take from this document: the frame size.
    OpenDocumentInfo Info() const override;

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

private:
    // Opening and saving take over the parameter windows' values first (the older
    // build does not).
    static void SyncBeforeFileAccess();

    std::unique_ptr<CMovVideo> m_source;
    CDynArray m_frame;
    CDynArray m_preview;
};
