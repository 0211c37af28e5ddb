#include "engine/frame_read_ahead.h"

#include <algorithm>

#include "media/mov_base.h"
#include "platform/warning.h"

namespace {
// Frames held ahead take at most about this much memory.
constexpr std::uint64_t kMaxAheadBytes = 64ull << 20;
} // namespace

FrameReadAhead::FrameReadAhead(CMovVideo& source, std::uint32_t count, std::uint32_t ahead)
    : m_source(source), m_count(count) {
    const std::uint64_t frameBytes = std::max<std::uint64_t>(source.GetFrameBytes(), 1);
    ahead = static_cast<std::uint32_t>(
        std::min<std::uint64_t>({ahead, kMaxAheadBytes / frameBytes, count}));
    m_ringSize = std::size_t{ahead} + 1;
    m_ring = std::make_unique<Read[]>(m_ringSize);
    m_next.reserve(ahead);
}

void FrameReadAhead::ReadFrame(std::uint32_t i, bool early) {
    Read& r = m_ring[i % m_ringSize];
    r.warnings.clear();
    const auto index = static_cast<std::int32_t>(std::min<std::uint32_t>(i, INT32_MAX));
    if (early) {
        HeldWarnings hold(r.warnings);
        r.ok = m_source.GetFrame(r.frame, index);
    } else {
        r.ok = m_source.GetFrame(r.frame, index);
    }
    m_failed = !r.ok;
    m_read = i + 1;
}

bool FrameReadAhead::Turn(std::uint32_t i) {
    if (m_read <= i) {
        ReadFrame(i, false);
    } else {
        for (const std::string& text : m_ring[i % m_ringSize].warnings)
            ReportWarning(text.c_str());
    }
    const bool ok = m_ring[i % m_ringSize].ok;
    if (!ok)
        return false;
    const std::uint64_t last = std::min<std::uint64_t>(std::uint64_t{i} + m_ringSize, m_count);
    while (!m_failed && m_read < last) // frames i + 1 to i + ahead
        ReadFrame(m_read, true);
    return true;
}

std::span<const CDynArray* const> FrameReadAhead::Next(std::uint32_t i) {
    m_next.clear();
    for (std::uint32_t k = i + 1; k < m_read && m_ring[k % m_ringSize].ok; ++k)
        m_next.push_back(&m_ring[k % m_ringSize].frame);
    return m_next;
}
