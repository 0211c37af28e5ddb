#pragma once
// Which frame the video viewer shows, and how the scroll bar, the frame number and
// play-back move it. The view turns its widgets' signals into these calls and acts
// on the answers, so the stepping rules hold without a window.

#include <cstdint>

// What a scroll bar reports, in the viewer's terms.
enum class ScrollCode {
    LineLeft,
    LineRight,
    PageLeft,
    PageRight,
    ThumbPosition, // the thumb was released
    ThumbTrack,    // the thumb is being dragged
    Other,
};

enum class FrameChange {
    None,       // nothing to show
    NumberOnly, // only the frame number is refreshed
    Load,       // the scroll bar, the number and the frame follow the current index
};

class VideoFrameCursor {
public:
    // last = count - 1 and a page of a tenth of the frames, plus one. A video without
    // frames keeps index 0 and never moves.
    void SetFrameCount(std::uint32_t count);

    bool HasFrames() const { return m_count != 0; }
    std::uint32_t Current() const { return m_current; }
    std::uint32_t Last() const { return m_last; }
    std::uint32_t Page() const { return m_page; }

    FrameChange Scroll(ScrollCode code, std::uint32_t thumb);
    // A typed frame number, held to the last frame; true when the index changed.
    bool Type(std::uint32_t frame);
    // Play starts over from the first frame when it stands on the last one; the
    // frame shown is not reloaded, so the first tick shows frame 1.
    void StartPlay();
    // One play-back tick: true when it moved to the next frame, false at the last one
    // (play-back stops there).
    bool Tick();

private:
    std::uint32_t m_count = 0;
    std::uint32_t m_last = 1; // as before the first update
    std::uint32_t m_page = 1;
    std::uint32_t m_current = 0;
};

// The play-back timer's interval for a rate in frames per second, rounded to the
// nearest millisecond (67 ms at 15 fps); never below 1 ms.
int PlayIntervalMs(double fps);

// Each viewer takes the next number of a program-wide count that starts at 1.
int TakeVideoViewTimerId();
