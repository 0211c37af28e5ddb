// The writing side of CStrStream: each frame is encoded within the budget that the
// stream mode or the byte limit gives and laid out in sectors behind copies of the
// stream's header, padded with 0xFF.

#include <algorithm>
#include <array>
#include <cstdio>

#include "media/str_format.h"
#include "media/str_kova_frame.h"
#include "media/str_stream.h"
#include "platform/reader_limits.h"
#include "platform/warning.h"

namespace {
// One payload's worth of pad bytes, filled on the first call and shared after that.
// WriteFrameSectors takes any tail from its start, so a single write must not ask for more than
// kStrSectorPayload bytes.
const std::array<std::uint8_t, kStrSectorPayload>& PadBytes() {
    static const auto pad = [] {
        std::array<std::uint8_t, kStrSectorPayload> bytes;
        bytes.fill(kStrPadByte);
        return bytes;
    }();
    return pad;
}

// Clamps instead of wrapping: the largest byte limit rounds up to 2130441 sectors, or 4294969056
// bytes, which cut to 32 bits would leave a budget of only 1760.
std::uint32_t SaturatedBytes(std::uint64_t bytes) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, UINT32_MAX));
}
} // namespace

// A file that is already open is kept, while the header is replaced on each successful call. Both
// must exist before a frame can be written or announced.
bool CStrStream::OpenForWrite() {
    if (!m_writing)
        return false;
    if (!m_file) {
        m_file = OpenMmioFile(m_fileName, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
        if (!m_file) {
            ReportWarningText("Cannot open %s", m_fileName.c_str());
            SetBad();
            return false;
        }
    }
    auto header = std::make_unique<CStrVideoHeader>();
    // Height goes in the upper 16 bits and width in the lower: 320x240 gives 0x00F00140.
    header->m_width_height = (GetHeight() & 0xFFFFu) << 16 | (GetWidth() & 0xFFFFu);
    m_header = std::move(header);
    return true;
}

// Gives the encoder's byte budget together with the least number of sectors the frame must fill.
// In mode control both come from modeSectors; otherwise modeSectors is ignored and the byte limit
// decides.
CStrStream::FrameBudget CStrStream::BudgetOf(std::uint32_t modeSectors) const {
    if (m_settings.modeControlled)
        return {modeSectors * kStrSectorPayload, modeSectors};
    // A limit of 0 leaves the encoder without a budget.
    if (m_settings.limit == 0)
        return {0, 0};
    // The limit is rounded up to whole sectors, since the rest of the last one would be padding
    // anyway: 5000 bytes become 3 sectors and a budget of 6048. Only a fixed size also makes 3 the
    // minimum.
    const std::uint32_t sectors = SectorsOfBytes(m_settings.limit);
    return {SaturatedBytes(std::uint64_t{sectors} * kStrSectorPayload),
            m_settings.fixedSize ? sectors : 0};
}

bool CStrStream::WriteFrame(const CDynArray& rgb, std::uint32_t bytes, std::int32_t index) {
    return WriteFrameIn(FrameLayout::kRgb24, rgb, bytes, index);
}

bool CStrStream::WriteFrameIn(FrameLayout layout, const CDynArray& frame, std::uint32_t,
                              std::int32_t) {
    if (!m_file || !m_header)
        return false;
    const FrameBudget budget = NextFrameBudget();
    const std::span<const std::uint8_t> encoded = EncodeKovaFrame(
        m_codec, frame, {GetWidth(), GetHeight(), m_settings.version, budget.bytes, layout},
        m_scale);
    if (encoded.empty()) {
        ReportWarningText("Cannot encode the %ldth frame.\n",
                          static_cast<long>(m_header->frameCount));
        return false;
    }
    // Must come before the sectors are written, because every sector carries a copy of this
    // header.
    if (auto* video = dynamic_cast<CStrVideoHeader*>(m_header.get()))
        video->SetBitstreamWords(encoded.data(), static_cast<std::uint32_t>(encoded.size()));
    const bool written = WriteEncodedFrame(
        encoded.data(), static_cast<std::uint32_t>(encoded.size()), budget.minSectors);
    // Moves on even if writing the sectors failed; a frame that could not be encoded returned
    // earlier and leaves the mode where it was.
    if (m_settings.modeControlled)
        m_mode.Advance();
    return written;
}

std::uint32_t CStrStream::FramesAhead() {
    return m_codec.FramesAhead();
}

// Works out the byte budgets of the coming frames and hands them to the codec with the frames.
// FramesAfter walks its own counters, so m_mode still stands at the current frame afterwards.
void CStrStream::AnnounceFrames(std::int32_t index, std::span<const CDynArray* const> next,
                                FrameLayout layout, bool lastOnes) {
    if (!m_file || !m_header)
        return;
    m_aheadBudgets.clear();
    CStreamMode::FramesAfter later(m_mode);
    // Entry k belongs to next[k], and the first Next() already answers for the frame after the
    // current one.
    for (std::size_t k = 0; k < next.size(); ++k)
        m_aheadBudgets.push_back(BudgetOf(later.Next()).bytes);
    // The 0 stands in the place of the single-frame budget; the budgets travel in m_aheadBudgets
    // instead.
    AnnounceKovaFrames(m_codec, {GetWidth(), GetHeight(), m_settings.version, 0, layout}, index,
                       m_scale, next, m_aheadBudgets, lastOnes);
}

// A null frame counts as empty whatever size says, so it yields minSectors sectors of pure
// padding.
bool CStrStream::WriteEncodedFrame(const std::uint8_t* frame, std::uint32_t size,
                                   std::uint32_t minSectors) {
    return WriteFrameSectors({frame, frame ? size : 0}, minSectors);
}

// A count of 0 succeeds without a write, which a completely filled sector relies on for its empty
// padding.
bool CStrStream::WriteAll(const void* data, std::uint32_t count) {
    const long n = static_cast<long>(count);
    return count == 0 || CheckedMmioWrite(m_file.get(), data, n) == n;
}

bool CStrStream::WriteFrameSectors(std::span<const std::uint8_t> frame, std::uint32_t minSectors) {
    if (!m_file || !m_header)
        return false;
    // Rounds up: 5000 bytes need 3 sectors, 4032 need exactly 2, and an empty frame needs none.
    const std::uint64_t needed = (frame.size() + kStrSectorPayload - 1) / kStrSectorPayload;
    const std::uint64_t n = std::max<std::uint64_t>(needed, minSectors);
    if (n > kMaxFrameSectors || frame.size() > UINT32_MAX) {
        ReportWarningText("%ldth frame cannot be written in %lu sectors.\n",
                          static_cast<long>(m_header->frameCount), static_cast<unsigned long>(n));
        return false;
    }
    // The count was checked above, before it is narrowed to the header's 16 bits.
    m_header->nSectors = static_cast<std::uint16_t>(n);
    m_header->secCount = 0;
    m_header->frameSize = static_cast<std::uint32_t>(frame.size());
    // Only a warning: the frame is still written whole, in as many sectors as it needs.
    if (minSectors != 0 && needed > minSectors) {
        ReportWarningText("%ldth frame is too big. (more than %ldsectors)\n",
                          static_cast<long>(m_header->frameCount), static_cast<long>(minSectors));
    }
    std::size_t done = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        // With 5000 bytes and a minimum of 4 sectors the chunks are 2016, 2016, 968 and 0,
        // followed by 0, 0, 1048 and 2016 pad bytes.
        const std::size_t chunk = std::min<std::size_t>(frame.size() - done, kStrSectorPayload);
        if (m_form2336 && !WriteAll(StrVideoSubheader.data(), kStrSubheaderBytes))
            return false;
        if (!m_header->Write(m_file.get()) ||
            !WriteAll(frame.data() + done, static_cast<std::uint32_t>(chunk)) ||
            !WriteAll(PadBytes().data(), static_cast<std::uint32_t>(kStrSectorPayload - chunk)))
            return false;
        if (m_form2336 && !WriteAll(PadBytes().data(), kStrRawTailBytes))
            return false;
        done += chunk;
        // The next header copy then carries its own sector number, counted from 0.
        ++m_header->secCount;
    }
    // An empty frame without a minimum writes no sector and so takes no frame number.
    if (n > 0)
        ++m_header->frameCount;
    return true;
}
