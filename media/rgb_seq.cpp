#include "media/rgb_seq.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

#include "platform/regular_file.h"
#include "platform/stdio_file.h"
#include "platform/target_file.h"
#include "platform/warning.h"

namespace {

// Writes count bytes from data, then zeros up to total; true when all went out.
bool WriteWithZeros(std::FILE* f, const std::uint8_t* data, std::uint32_t count,
                    std::uint32_t total) {
    if (count && std::fwrite(data, 1, count, f) != count)
        return false;
    static const std::array<std::uint8_t, 4096> zeros{};
    for (std::uint32_t left = total - count; left;) {
        const std::uint32_t n = std::min<std::uint32_t>(left, zeros.size());
        if (std::fwrite(zeros.data(), 1, n, f) != n)
            return false;
        left -= n;
    }
    return true;
}
} // namespace

CRgbSeq::CRgbSeq(const std::string& name, std::uint16_t width, std::uint16_t height,
                 std::string_view mode)
    : CMovVideo(name, width, height) {
    Open(mode);
}

bool CRgbSeq::Open(std::string_view mode) {
    if (!m_files.Open(m_fileName, IsReadMode(mode), m_frameCount)) {
        SetBad();
        return false;
    }
    return true;
}

bool CRgbSeq::ReadFrameFile(CDynArray& buffer, std::int32_t index) {
    const StdioFile file(OpenRegularFile(m_files.FrameName(index), "rb"));
    if (!file)
        return false;
    // A frame is read in one piece: no stdio buffer to size and fill first.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    const std::uint32_t size = GetFrameBytes();
    if (size == 0)
        return true;
    return buffer.Grow(size) && std::fread(buffer.Data(), 1, size, file.get()) == size;
}

bool CRgbSeq::GetFrame(CDynArray& frame, std::int32_t index) {
    return ReadFrameFile(frame, index);
}

bool CRgbSeq::GetFrameDib(CDynArray& dib, std::int32_t index) {
    std::uint16_t width = 0, height = 0;
    if (!FrameSize16(width, height))
        return false;
    CDynArray& work = WorkFrameBuffer();
    if (!ReadFrameFile(work, index))
        return false;
    Rgb24ToDib(work, width, height, dib);
    return true;
}

bool CRgbSeq::WriteFrame(const CDynArray& frame, std::uint32_t bytes, std::int32_t index) {
    const std::string name = m_files.FrameName(index);
    // The frame's file takes its name whole, once written.
    StdioTargetFile f;
    if (!f.Create(name)) {
        ReportWarning(("Cannot open " + name + "\n").c_str());
        return false;
    }
    const std::uint32_t held = frame.Data() ? std::min(bytes, frame.Capacity()) : 0;
    bool ok = WriteWithZeros(f.File(), frame.Data(), held, bytes);
    // Buffered bytes that cannot reach the disk fail the frame as a short write does.
    ok = f.Commit() && ok;
    if (!ok) {
        ReportWarning(("Cannot write rgb data (" + name + ")").c_str());
        return false;
    }
    return true;
}
