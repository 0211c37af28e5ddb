/*
 * Holds an open video's source and the two frame buffers the viewer paints from. Opening makes the
 * source, blackens both buffers and reads frame 0 into each. After that SetFrame refills only the
 * frame buffer, and EncodePreview reads that buffer to fill the preview.
 */
#include "desktop/viewers/video_doc.h"

#include <algorithm>

#include "app/vantrel_app.h"
#include "desktop/viewers/video_preview.h"
#include "media/file_factory.h"
#include "media/format_table.h"
#include "platform/build_variant.h"

namespace {
// A buffer of a whole frame, black until something is read into it, so a frame
// that cannot be read still draws.
void BlackFrame(CDynArray& buffer, std::uint32_t bytes) {
    if (buffer.Grow(bytes) && buffer.Data())
        std::fill_n(buffer.Data(), bytes, std::uint8_t{0});
}
} // namespace

CVideoDoc::~CVideoDoc() = default;

void CVideoDoc::SyncBeforeFileAccess() {
    if (CurrentBuild().viewerSyncsParameters)
        theApp().SyncParameters(true);
}

bool CVideoDoc::OnOpenDocument(const std::string& path) {
    SyncBeforeFileAccess();
    // Released before the new source is made: if OpenVideoFile throws, the pointer is null and the
    // checks in the methods below take over.
    m_source.reset();
    std::string format;
    FormatOfFileName(path, format);
    m_source = OpenVideoFile(path, format, "r", 0, 0);
    const std::uint32_t bytes = m_source->GetFrameBytes();
    BlackFrame(m_frame, bytes);
    BlackFrame(m_preview, bytes);
    // Frame 0 exists only when the count is not zero; otherwise both buffers stay black.
    if (m_source->GetFrameCount() != 0) {
        m_source->GetFrameDib(m_frame, 0);
        m_source->GetFrameDib(m_preview, 0);
    }
    return true;
}

bool CVideoDoc::OnSaveDocument(const std::string& /*path*/) {
    SyncBeforeFileAccess();
    return true;
}

bool CVideoDoc::SetFrame(std::uint32_t n) {
    // With 10 frames, 9 is the last index accepted; an empty video refuses every index.
    if (!m_source || n >= m_source->GetFrameCount())
        return false;
    return m_source->GetFrameDib(m_frame, static_cast<std::int32_t>(n));
}

BITMAPINFOHEADER* CVideoDoc::GetBitmapInfo() const {
    return m_source ? m_source->GetBitmapInfo() : nullptr;
}

bool CVideoDoc::EncodePreview() {
    // Without frames the buffer holds just the black fill, so there is nothing to encode.
    if (!m_source || m_source->GetFrameCount() == 0)
        return false;
    CVantrelApp& app = theApp();
    const PreviewRequest request{m_source->GetWidth(), m_source->GetHeight(),
                                 static_cast<std::uint8_t>(app.ImageVersion()),
                                 app.MaxFrameBytes()};
    return MakeEncodePreview(m_frame, request, m_preview);
}

OpenDocumentInfo CVideoDoc::Info() const {
    OpenDocumentInfo info;
    info.kind = OpenDocumentInfo::Kind::Video;
    if (m_source) {
        info.width = m_source->GetWidth();
        info.height = m_source->GetHeight();
    }
    return info;
}
