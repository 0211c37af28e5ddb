#include "media/mov_base.h"

bool CMovBase::ReadAudio(CDynArray&, std::uint32_t&) { return false; }

CMovVideo::CMovVideo() : m_bitmapInfo(std::make_unique<BITMAPINFOHEADER>()) {}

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

std::uint32_t CMovVideo::GetFrameCount() { return m_frameCount; }

BITMAPINFOHEADER* CMovVideo::GetBitmapInfo() { return m_bitmapInfo.get(); }

std::uint32_t CMovVideo::GetFrameBytes() { return GetHeight() * DibStride(GetWidth()); }

std::uint32_t CMovVideo::GetImageSize() { return m_bitmapInfo ? m_bitmapInfo->biSizeImage : 0; }

bool CMovVideo::GetFrame(CDynArray&, std::int32_t) { return false; }
bool CMovVideo::GetFrameDib(CDynArray&, std::int32_t) { return false; }
std::uint32_t CMovVideo::ReadRawFrame(CDynArray&, std::int32_t) { return 0; }
bool CMovVideo::WriteFrame(const CDynArray&, std::uint32_t, std::int32_t) { return false; }

std::uint32_t DibStride(std::uint32_t width) { return (width * 3 + 3) / 4 * 4; }

void SwapRedBlue(std::uint8_t* dst, const std::uint8_t* src, std::uint32_t count) {
    std::uint32_t i = 0;
    for (; i + 8 <= count; i += 8, dst += 24, src += 24) {
        for (int k = 0; k < 24; k += 3) {
            dst[k] = src[k + 2];
            dst[k + 1] = src[k + 1];
            dst[k + 2] = src[k];
        }
    }
    for (; i < count; ++i, dst += 3, src += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
    }
}

void Rgb24ToDib(const CDynArray& rgb, std::uint16_t width, std::uint16_t height, CDynArray& dib) {
    const std::uint32_t stride = DibStride(width);
    const std::uint32_t rowBytes = 3u * width;
    if (!dib.Grow(stride * height) || !rgb.Data())
        return;
    for (std::uint32_t row = 0; row < height; ++row)
        SwapRedBlue(dib.Data() + row * stride, rgb.Data() + (height - 1u - row) * rowBytes, width);
}

void DibToRgb24(const CDynArray& dib, std::uint16_t width, std::uint16_t height, CDynArray& rgb) {
    const std::uint32_t stride = DibStride(width);
    const std::uint32_t rowBytes = 3u * width;
    if (!rgb.Grow(rowBytes * height) || !dib.Data())
        return;
    for (std::uint32_t row = 0; row < height; ++row)
        SwapRedBlue(rgb.Data() + (height - 1u - row) * rowBytes, dib.Data() + row * stride, width);
}

CDynArray& WorkFrameBuffer() {
    static CDynArray buffer;
    return buffer;
}
