/*
 * Gives the media interface its default behaviour and converts frames between packed RGB24 and
 * bottom-up DIB rows. The default read and write operations refuse by returning false or 0, so a
 * concrete format overrides just what it supports. Width and height live in the bitmap header, and
 * the size queries read them back through the virtual getters, so an override of those changes the
 * sizes too. Both conversions grow the target first and then share one flipping row loop.
 */
#include "media/mov_base.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/reader_limits.h"
#include "platform/warning.h"

namespace {
// Clamps where a plain cast would wrap: 4294967300 becomes UINT32_MAX, not 4.
std::uint32_t Saturated(std::uint64_t value) {
    return value > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(value);
}

// Bytes of one DIB row, rounded up to 4: width 5 gives (15 + 3) / 4 * 4 = 16. The 64-bit argument
// keeps width * 3 from wrapping for any 32-bit width.
std::uint64_t StrideOf(std::uint64_t width) {
    return (width * 3 + 3) / 4 * 4;
}

// Copies height rows of width pixels between the two layouts. srcStride and dstStride
// are the row lengths; flipping turns row r of the source into row height-1-r. A row
// whose source lies beyond the source buffer is zeroed instead of read.
void ConvertRows(const CDynArray& src, std::uint64_t srcStride, CDynArray& dst,
                 std::uint64_t dstStride, std::uint16_t width, std::uint16_t height) {
    const std::uint64_t rowBytes = 3ull * width;
    for (std::uint32_t row = 0; row < height; ++row) {
        // The target must already hold height * dstStride bytes. With height 3, source row 0 lands
        // in target row 2.
        std::uint8_t* out = dst.Data() + (height - 1u - row) * dstStride;
        const std::uint64_t from = row * srcStride;
        // Asks for the pixel bytes only, so a last DIB row stored without its padding is still
        // read.
        if (src.Data() && from + rowBytes <= src.Capacity())
            SwapRedBlue(out, src.Data() + from, width);
        else
            std::memset(out, 0, rowBytes);
    }
}
} // namespace

bool CMovBase::ReadAudio(CDynArray&, std::uint32_t&) {
    return false;
}

// Takes a raw integer because script words can carry a number outside the enum.
bool CMovBase::AcceptTo(std::uint32_t to) {
    switch (to) {
    case ToModeWithSound:
    case ToModeNoSound:
    case ToLimit:
        return true;
    default:
        ReportWarning("No such a CMovBase::To value\n");
        SetBad();
        return false;
    }
}

CMovVideo::CMovVideo() : m_bitmapInfo(std::make_unique<BITMAPINFOHEADER>()) {}

std::string CMovVideo::FrameFileName(std::int32_t) const {
    return m_fileName;
}

std::vector<std::string> FrameFiles(CMovVideo& video, std::uint32_t frames) {
    // Frame indexes are signed, so the clamp keeps the casts below from turning negative. Zero
    // frames still give one entry, the name for frame 0.
    frames = std::min<std::uint32_t>(frames, INT32_MAX);
    // A single-file format names its one file for every frame.
    if (frames < 2 || video.FrameFileName(0) == video.FrameFileName(1))
        return {video.FrameFileName(0)};
    // Frames 0 and 1 have different names here, which is taken to mean one file for each frame.
    std::vector<std::string> files;
    files.reserve(frames);
    for (std::uint32_t i = 0; i < frames; ++i)
        files.push_back(video.FrameFileName(static_cast<std::int32_t>(i)));
    return files;
}

// Delegates to the default constructor first, so the header exists before the size is stored in
// it.
CMovVideo::CMovVideo(const std::string& fileName, std::uint32_t width, std::uint32_t height)
    : CMovVideo() {
    m_fileName = fileName;
    m_bitmapInfo->biWidth = static_cast<std::int32_t>(width);
    m_bitmapInfo->biHeight = static_cast<std::int32_t>(height);
}

// Derived classes can reach the header pointer and may have emptied it, hence the check. A header
// made here has height 0 until SetHeight runs.
bool CMovVideo::SetWidth(std::uint32_t width) {
    if (!m_bitmapInfo)
        m_bitmapInfo = std::make_unique<BITMAPINFOHEADER>();
    m_bitmapInfo->biWidth = static_cast<std::int32_t>(width);
    return true;
}

std::uint32_t CMovVideo::GetWidth() {
    return m_bitmapInfo ? static_cast<std::uint32_t>(m_bitmapInfo->biWidth) : 0;
}

bool CMovVideo::SetHeight(std::uint32_t height) {
    if (!m_bitmapInfo)
        m_bitmapInfo = std::make_unique<BITMAPINFOHEADER>();
    m_bitmapInfo->biHeight = static_cast<std::int32_t>(height);
    return true;
}

std::uint32_t CMovVideo::GetHeight() {
    return m_bitmapInfo ? static_cast<std::uint32_t>(m_bitmapInfo->biHeight) : 0;
}

bool CMovVideo::SetFrameCount(std::uint32_t count) {
    m_frameCount = count;
    return true;
}

std::uint32_t CMovVideo::GetFrameCount() {
    return m_frameCount;
}

// The object keeps ownership; the pointer is null when there is no header.
BITMAPINFOHEADER* CMovVideo::GetBitmapInfo() {
    return m_bitmapInfo.get();
}

std::uint32_t CMovVideo::GetFrameBytes() {
    return DibFrameBytes(GetWidth(), GetHeight());
}

// Returns the stored field as it is; unlike GetFrameBytes it computes nothing from width and
// height.
std::uint32_t CMovVideo::GetImageSize() {
    return m_bitmapInfo ? m_bitmapInfo->biSizeImage : 0;
}

// Both sides are checked before either output is written, so on false the caller's values are
// unchanged. A negative header height reads back as a huge unsigned number and is refused here.
bool CMovVideo::FrameSize16(std::uint16_t& width, std::uint16_t& height) {
    const std::uint32_t w = GetWidth();
    const std::uint32_t h = GetHeight();
    if (w > kMaxFrameSide || h > kMaxFrameSide)
        return false;
    width = static_cast<std::uint16_t>(w);
    height = static_cast<std::uint16_t>(h);
    return true;
}

bool CMovVideo::GetFrame(CDynArray&, std::int32_t) {
    return false;
}
bool CMovVideo::GetFrameDib(CDynArray&, std::int32_t) {
    return false;
}
std::uint32_t CMovVideo::ReadRawFrame(CDynArray&, std::int32_t) {
    return 0;
}
bool CMovVideo::WriteFrame(const CDynArray&, std::uint32_t, std::int32_t) {
    return false;
}
bool CMovVideo::GetFrameIn(FrameLayout layout, CDynArray& frame, std::int32_t index) {
    return layout == FrameLayout::kDib24 ? GetFrameDib(frame, index) : GetFrame(frame, index);
}
// Agrees with the default TakesLayout. A writer that accepts another layout there has to override
// this as well, or its frames are refused here.
bool CMovVideo::WriteFrameIn(FrameLayout layout, const CDynArray& frame, std::uint32_t bytes,
                             std::int32_t index) {
    return layout == FrameLayout::kRgb24 && WriteFrame(frame, bytes, index);
}

std::uint32_t DibStride(std::uint32_t width) {
    return Saturated(StrideOf(width));
}

std::uint32_t DibFrameBytes(std::uint32_t width, std::uint32_t height) {
    return Saturated(StrideOf(width) * height);
}

void Rgb24ToDib(const CDynArray& rgb, std::uint16_t width, std::uint16_t height, CDynArray& dib) {
    const std::uint64_t stride = StrideOf(width);
    // Even 16-bit sides can pass 32 bits: 65535 x 65535 pixels need over 12 billion bytes. In that
    // case, for an empty frame or when the buffer cannot grow, no row is converted.
    const std::uint64_t size = stride * height;
    if (size == 0 || size > UINT32_MAX || !dib.Grow(static_cast<std::uint32_t>(size)))
        return;
    // DIB row r is RGB row height-1-r: read the RGB rows in order, write them flipped.
    ConvertRows(rgb, 3ull * width, dib, stride, width, height);
}

void DibToRgb24(const CDynArray& dib, std::uint16_t width, std::uint16_t height, CDynArray& rgb) {
    const std::uint64_t rowBytes = 3ull * width;
    const std::uint64_t size = rowBytes * height;
    if (size == 0 || size > UINT32_MAX || !rgb.Grow(static_cast<std::uint32_t>(size)))
        return;
    // The same flip undoes itself, so only the strides trade places: for width 5, 16 bytes in and
    // 15 out.
    ConvertRows(dib, StrideOf(width), rgb, rowBytes, width, height);
}

// Callers on one thread share this object, so a frame held here is lost once a called function
// uses the buffer too.
CDynArray& WorkFrameBuffer() {
    // One a thread: frames may be read ahead on a thread of their own.
    static thread_local CDynArray buffer;
    return buffer;
}
