/*
 * Turns numbered files of raw UYVY data into RGB frames. Open passes the name to m_files and
 * receives the frame count through it. Each frame request then takes the frame size from
 * FrameSize16 and a file name from m_files, and ReadYuvFile loads and converts that one file
 * through tables built at compile time. GetFrameDib adds a last step that turns the RGB into a
 * DIB.
 */
#include "media/yuv_seq.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/descriptor_io.h"
#include "platform/reader_limits.h"
#include "platform/regular_file.h"
#include "platform/warning.h"

namespace {
constexpr int kLumaOffset = 19;

// The cast drops the fraction, so half is first added away from zero: 18.624 becomes 19 and
// -259.072 becomes -259.
constexpr int RoundHalfAway(double x) {
    return static_cast<int>(x >= 0 ? x + 0.5 : x - 0.5);
}

constexpr std::array<int, 256> ChromaTable(double factor) {
    std::array<int, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[static_cast<std::size_t>(i)] = RoundHalfAway(factor * (i - 128));
    return table;
}

constexpr UyvyTables BuildTables() {
    UyvyTables t{
        ChromaTable(2.024), ChromaTable(1.594), ChromaTable(0.393), ChromaTable(0.812), {}};
    for (int i = 0; i < 256; ++i)
        t.luma[static_cast<std::size_t>(i)] = RoundHalfAway(1.164 * i);
    return t;
}

constexpr UyvyTables kTables = BuildTables();

// Table sums leave the byte range at both ends: the largest blue is 297 + 257 - 19 = 535, the
// smallest 0 - 259 - 19 = -278.
std::uint8_t Clamp(int v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

void ReportUnreadable(const std::string& name) {
    ReportWarning((name + ": cannot read data\n").c_str());
}
} // namespace

const UyvyTables& UyvyConversionTables() {
    return kTables;
}

CYuvSeq::CYuvSeq(const std::string& name, std::uint16_t width, std::uint16_t height,
                 std::string_view mode)
    : CMovVideo(name, width, height) {
    Open(mode);
}

bool CYuvSeq::Open(std::string_view mode) {
    const bool reading = IsReadMode(mode);
    if (!m_files.Open(m_fileName, reading, m_frameCount)) {
        SetBad();
        return false;
    }
    if (!reading)
        SetBad();
    return true;
}

bool CYuvSeq::ReadYuvFile(const std::string& name, CDynArray& rgb, std::uint16_t width,
                          std::uint16_t height) {
    // Widened before multiplying, so that 3 x 65535 x 65535 (about 12.9 billion) reaches the limit
    // check below without wrapping.
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
    const std::uint64_t rgbBytes = 3 * pixels;
    const std::uint64_t yuvBytes = 2 * pixels;
    std::int64_t size = 0;
    UniqueFd file(OpenRegularFileForReading(name, &size));
    // Nothing is allocated for a frame the file cannot hold: a frame size typed wrong
    // would otherwise take gigabytes before the short read shows it.
    if (!file || static_cast<std::uint64_t>(size) < yuvBytes || rgbBytes > kMaxFrameBytes ||
        (rgbBytes && !rgb.Grow(static_cast<std::uint32_t>(rgbBytes)))) {
        ReportUnreadable(name);
        return false;
    }
    std::vector<std::uint8_t> yuv;
    bool ok = true;
    try {
        yuv.resize(yuvBytes);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    ok = ok && PreadAll(file.Get(), yuv.data(), static_cast<std::int64_t>(yuvBytes), 0) ==
                   static_cast<std::int64_t>(yuvBytes);
    file.Reset();
    if (!ok) {
        ReportUnreadable(name);
        return false;
    }

    std::uint8_t* out = rgb.Data();
    // Writes red, green, blue and moves out on by three. With neutral chroma (128) the other terms
    // are 0, so luma 16 gives 19 - 19 = 0 and luma 235 gives 274 - 19 = 255.
    const auto put = [&out](int l, int rv, int gv, int gu, int bu) {
        *out++ = Clamp(l + rv - kLumaOffset);
        *out++ = Clamp(l - gv - gu - kLumaOffset);
        *out++ = Clamp(l + bu - kLumaOffset);
    };
    // With an odd pixel count the last pixel has no group and is left as it is.
    for (std::uint64_t g = 0; g < pixels / 2; ++g) {
        const std::uint8_t* q = yuv.data() + 4 * g;
        // Both pixels of a group share one U and one V, so the chroma terms are looked up once.
        const int u = q[0], v = q[2];
        const int rv = kTables.redFromV[v], gv = kTables.greenFromV[v];
        const int gu = kTables.greenFromU[u], bu = kTables.blueFromU[u];
        put(kTables.luma[q[1]], rv, gv, gu, bu);
        put(kTables.luma[q[3]], rv, gv, gu, bu);
    }
    return true;
}

bool CYuvSeq::GetFrame(CDynArray& frame, std::int32_t index) {
    std::uint16_t width = 0, height = 0;
    return FrameSize16(width, height) &&
           ReadYuvFile(m_files.FrameName(index), frame, width, height);
}

bool CYuvSeq::GetFrameDib(CDynArray& dib, std::int32_t index) {
    std::uint16_t width = 0, height = 0;
    if (!FrameSize16(width, height))
        return false;
    // The RGB goes to a separate buffer first, so a failed read leaves dib untouched.
    CDynArray& work = WorkFrameBuffer();
    if (!ReadYuvFile(m_files.FrameName(index), work, width, height))
        return false;
    Rgb24ToDib(work, width, height, dib);
    return true;
}
