#include "engine/frame_read_ahead.h"

#include <algorithm>

#include "media/mov_base.h"
#include "platform/warning.h"

namespace {
// Frames held ahead take at most about this much memory.
constexpr std::uint64_t kMaxAheadBytes = 64ull << 20;
} // namespace

FrameReadAhead::FrameReadAhead(CMovVideo& source, std::uint32_t count, std::uint32_t ahead,
                               FrameLayout layout, ReadAheadOn on)
    : m_source(source), m_count(count), m_layout(layout) {
    const std::uint64_t frameBytes = std::max<std::uint64_t>(source.GetFrameBytes(), 1);
    const bool reader = ahead > 0 && on == ReadAheadOn::kReaderThread;
    m_late = ahead > 0 && on == ReadAheadOn::kEncodingThreads;
    m_frameBytes = static_cast<std::uint32_t>(frameBytes);
    // A reader holds twice as many frames (below).
    ahead = static_cast<std::uint32_t>(
        std::min<std::uint64_t>({ahead, kMaxAheadBytes / ((reader ? 2 : 1) * frameBytes), count}));
    m_ahead = ahead;
    // With a reader, as many frames again: the reader then reads on while the turns
    // run, and a turn seldom waits for the last of its frames.
    m_ringSize = std::size_t{ahead} + 1 + (reader && ahead > 0 ? ahead + 1 : 0);
    m_ring = std::make_unique<Read[]>(m_ringSize);
    for (std::size_t k = 0; k < m_ringSize; ++k)
        m_ring[k].owner = this;
    m_next.reserve(ahead);
    if (reader && ahead > 0) {
        try {
            m_reader = std::thread(&FrameReadAhead::ReaderLoop, this);
        } catch (const std::system_error&) {
            // No thread to be had: the frames are read on the job's thread.
        }
    }
}

FrameReadAhead::~FrameReadAhead() {
    if (!m_reader.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_reader.join();
}

void FrameReadAhead::ReadFrame(std::uint32_t i, bool early) {
    Read& r = m_ring[i % m_ringSize];
    r.warnings.clear();
    const auto index = static_cast<std::int32_t>(std::min<std::uint32_t>(i, INT32_MAX));
    if (early) {
        HeldWarnings hold(r.warnings);
        r.ok = m_source.GetFrameIn(m_layout, r, index);
    } else {
        r.ok = m_source.GetFrameIn(m_layout, r, index);
    }
    m_failed = !r.ok;
    m_read = i + 1;
}

void FrameReadAhead::ReaderLoop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (std::uint32_t i = 0; i < m_count; ++i) {
        // Frame i takes the place of frame i - ringSize, whose turn ends with turn
        // i - ringSize + 1.
        m_changed.wait(lock, [&] { return m_stop || i < m_turn + m_ringSize; });
        if (m_stop)
            return;
        lock.unlock();
        Read& r = m_ring[i % m_ringSize];
        r.warnings.clear();
        bool ok = false;
        {
            HeldWarnings hold(r.warnings);
            ok = m_source.GetFrameIn(
                m_layout, r, static_cast<std::int32_t>(std::min<std::uint32_t>(i, INT32_MAX)));
        }
        lock.lock();
        r.ok = ok;
        m_read = i + 1;
        m_failed = !ok;
        m_changed.notify_all();
        if (!ok)
            return;
    }
}

bool FrameReadAhead::Read::ReadFrom(std::uint8_t* into, std::vector<std::string>& said) const {
    HeldWarnings hold(said);
    return owner->m_source.ReadStoredFrame(
        owner->m_layout, into,
        static_cast<std::int32_t>(std::min<std::uint32_t>(number, INT32_MAX)));
}

int FrameReadAhead::Read::Settled() const {
    int seen = state.load(std::memory_order_acquire);
    for (; seen == kReading; seen = state.load(std::memory_order_acquire))
        state.wait(kReading, std::memory_order_acquire);
    return seen;
}

bool FrameReadAhead::Read::ReadIn() const {
    for (;;) {
        int seen = Settled();
        if (seen == kInPlace || (seen == kReadElsewhere && !ok))
            return ok;
        if (!state.compare_exchange_strong(seen, kReading))
            continue;
        if (seen == kWaiting) {
            ok = ReadFrom(Data(), warnings);
            state.store(kInPlace, std::memory_order_release);
            state.notify_all();
            return ok;
        }
        // Read before by a thread into a buffer of its own, which said what it had to
        // say: ok stays that read's, and a second read that fails leaves the frame out
        // of place.
        std::vector<std::string> again;
        const bool read = ReadFrom(Data(), again);
        state.store(read ? kInPlace : kReadElsewhere, std::memory_order_release);
        state.notify_all();
        return read;
    }
}

LateFrame::Where FrameReadAhead::Read::ReadFor(std::uint8_t* into, std::size_t) const {
    int seen = state.load(std::memory_order_acquire);
    if (seen == kWaiting && state.compare_exchange_strong(seen, kReading)) {
        ok = ReadFrom(into, warnings);
        state.store(kReadElsewhere, std::memory_order_release);
        state.notify_all();
        return ok ? Where::kInto : Where::kNowhere;
    }
    seen = Settled();
    if (!ok)
        return Where::kNowhere;
    if (seen == kInPlace)
        return Where::kInPlace;
    // Read already into another thread's buffer, which may hold another frame by now.
    std::vector<std::string> again;
    return ReadFrom(into, again) ? Where::kInto : Where::kNowhere;
}

bool FrameReadAhead::Read::Readable() const {
    if (state.load(std::memory_order_acquire) == kWaiting)
        return ReadIn();
    Settled();
    return ok;
}

void FrameReadAhead::LeaveToEncoders(std::uint32_t i) {
    Read& r = m_ring[i % m_ringSize];
    r.number = i;
    r.warnings.clear();
    // Grown now, so that the frame stays where it is announced, and not zeroed: its
    // bytes count only once a read has filled it whole (a frame that fails is never
    // encoded), and the job's thread would otherwise pass over every byte first.
    if (r.GrowForOverwrite(m_frameBytes)) {
        r.state.store(Read::kWaiting, std::memory_order_release);
    } else {
        r.ok = false;
        r.state.store(Read::kInPlace, std::memory_order_release);
    }
    m_read = i + 1;
}

bool FrameReadAhead::EncodersTurn(std::uint32_t i) {
    if (m_read <= i)
        LeaveToEncoders(i);
    Read& r = m_ring[i % m_ringSize];
    // A frame a thread has read to encode it ahead is left where it is: the encoder
    // reads it in only if it cannot use what ran ahead.
    const bool ok = r.Readable();
    for (const std::string& text : r.warnings)
        ReportWarning(text.c_str());
    if (!ok) {
        m_failed = true;
        return false;
    }
    // Frames i + 1 to i + ahead, for whichever thread needs them first.
    const std::uint64_t last = std::min<std::uint64_t>(std::uint64_t{i} + m_ahead + 1, m_count);
    while (m_read < last)
        LeaveToEncoders(m_read);
    return true;
}

bool FrameReadAhead::Turn(std::uint32_t i) {
    if (m_late)
        return EncodersTurn(i);
    if (m_reader.joinable()) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_turn = i;
        m_changed.notify_all();
        // The frames the turn announces are those read by now: all of them, so that
        // the target sees as many as without a reader.
        const std::uint64_t last = std::min<std::uint64_t>(std::uint64_t{i} + m_ahead, m_count - 1);
        m_changed.wait(lock, [&] { return m_read > last || m_failed; });
        if (m_read <= i)
            return false; // an earlier frame could not be read
        for (const std::string& text : m_ring[i % m_ringSize].warnings)
            ReportWarning(text.c_str());
        return m_ring[i % m_ringSize].ok;
    }
    if (m_read <= i) {
        ReadFrame(i, false);
    } else {
        for (const std::string& text : m_ring[i % m_ringSize].warnings)
            ReportWarning(text.c_str());
    }
    const bool ok = m_ring[i % m_ringSize].ok;
    if (!ok)
        return false;
    const std::uint64_t last = std::min<std::uint64_t>(std::uint64_t{i} + m_ahead + 1, m_count);
    while (!m_failed && m_read < last) // frames i + 1 to i + ahead
        ReadFrame(m_read, true);
    return true;
}

std::span<const CDynArray* const> FrameReadAhead::Next(std::uint32_t i) {
    std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
    if (m_reader.joinable())
        lock.lock();
    m_next.clear();
    const std::uint64_t end = std::min<std::uint64_t>(m_read, std::uint64_t{i} + m_ahead + 1);
    for (std::uint32_t k = i + 1; k < end; ++k) {
        const Read& r = m_ring[k % m_ringSize];
        // A frame left to the encoding threads counts until it turns out unreadable.
        const int state = r.state.load(std::memory_order_acquire);
        if ((state == Read::kInPlace || state == Read::kReadElsewhere) && !r.ok)
            break;
        m_next.push_back(&r);
    }
    return m_next;
}
