/*
 * Keeps a frame index between 0 and the last frame while scrolling, typing and play-back move it.
 * SetFrameCount has to come first, since the other moves do nothing until there are frames.
 */
#include "desktop/viewers/video_frame_cursor.h"

#include <algorithm>
#include <climits>
#include <cmath>

void VideoFrameCursor::SetFrameCount(std::uint32_t count) {
    m_count = count;
    m_last = count == 0 ? 0 : count - 1;
    // 25 frames give a page of 3; the + 1 keeps a page from being 0 below 10 frames.
    m_page = count / 10 + 1;
    m_current = std::min(m_current, m_last);
}

FrameChange VideoFrameCursor::Scroll(ScrollCode code, std::uint32_t thumb) {
    if (!HasFrames())
        return FrameChange::None;
    switch (code) {
    case ScrollCode::LineLeft:
        m_current = m_current == 0 ? 0 : m_current - 1;
        return FrameChange::Load;
    case ScrollCode::LineRight:
        m_current = std::min(m_current + 1, m_last);
        return FrameChange::Load;
    case ScrollCode::PageLeft:
        // The index is unsigned, so it is compared before subtracting: 2 with a page of 3 gives 0
        // instead of wrapping.
        m_current = m_current < m_page ? 0 : m_current - m_page;
        return FrameChange::Load;
    case ScrollCode::PageRight:
        // Compares the distance left: with last 24 and page 3, 20 moves to 23 and 22 stops at 24.
        m_current = m_last - m_current < m_page ? m_last : m_current + m_page;
        return FrameChange::Load;
    case ScrollCode::ThumbPosition:
        m_current = std::min(thumb, m_last);
        return FrameChange::Load;
    case ScrollCode::ThumbTrack:
        m_current = std::min(thumb, m_last);
        return FrameChange::NumberOnly;
    case ScrollCode::Other:
        break;
    }
    return FrameChange::None;
}

bool VideoFrameCursor::Type(std::uint32_t frame) {
    const std::uint32_t before = m_current;
    if (HasFrames())
        m_current = std::min(frame, m_last);
    return m_current != before;
}

void VideoFrameCursor::StartPlay() {
    // With a single frame the index stays 0 and the first Tick returns false.
    if (m_current == m_last)
        m_current = 0;
}

bool VideoFrameCursor::Tick() {
    if (!HasFrames() || m_current >= m_last)
        return false;
    ++m_current;
    return true;
}

int PlayIntervalMs(double fps) {
    const double ms = 1000.0 / fps + 0.5;
    // A rate the settings should never hold still gives a usable timer.
    if (!(ms >= 1.0))
        return 1;
    if (ms >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(ms);
}

int TakeVideoViewTimerId() {
    static int counter = 1;
    return counter++;
}
