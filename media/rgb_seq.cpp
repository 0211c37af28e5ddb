#include "media/rgb_seq.h"

#include <algorithm>
#include <array>

#include "platform/descriptor_io.h"
#include "platform/regular_file.h"
#include "platform/target_file.h"
#include "platform/warning.h"

namespace {

// Writes count bytes from data, then zeros up to total, from the file's start; true
// when all went out.
bool WriteWithZeros(int fd, const std::uint8_t* data, std::uint32_t count, std::uint32_t total) {
    if (count && PwriteAll(fd, data, count, 0) != count)
        return false;
    static const std::array<std::uint8_t, 4096> zeros{};
    for (std::uint32_t done = count; done < total;) {
        const std::uint32_t n = std::min<std::uint32_t>(total - done, zeros.size());
        if (PwriteAll(fd, zeros.data(), n, done) != n)
            return false;
        done += n;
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
    // A frame is read in one piece, straight into the buffer.
    const UniqueFd file(OpenRegularFileForReading(m_files.FrameName(index)));
    if (!file)
        return false;
    const std::uint32_t size = GetFrameBytes();
    if (size == 0)
        return true;
    return buffer.Grow(size) && PreadAll(file.Get(), buffer.Data(), size, 0) == size;
}

bool CRgbSeq::ReadStoredFrame(FrameLayout layout, std::uint8_t* into, std::int32_t index) {
    if (!ReadsStoredBytes(layout))
        return false;
    const UniqueFd file(OpenRegularFileForReading(m_files.FrameName(index)));
    const std::uint32_t size = GetFrameBytes();
    return file && (size == 0 || PreadAll(file.Get(), into, size, 0) == size);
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
    TargetFile f;
    if (!f.Create(name)) {
        ReportWarning(("Cannot open " + name + "\n").c_str());
        return false;
    }
    const std::uint32_t held = frame.Data() ? std::min(bytes, frame.Capacity()) : 0;
    bool ok = WriteWithZeros(f.Descriptor(), frame.Data(), held, bytes);
    // Named also when the write fell short, as far as it got, as every target is.
    ok = f.Commit() && ok;
    if (!ok) {
        ReportWarning(("Cannot write rgb data (" + name + ")").c_str());
        return false;
    }
    return true;
}
