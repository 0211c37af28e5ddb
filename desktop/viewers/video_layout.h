#pragma once
// Where the video viewer puts the frame, the preview and its controls, and how big
// its window is in each mode. Plain arithmetic on rectangles, so that the layout can
// be checked without a window.

#include <array>

// A rectangle whose right and bottom edges lie just outside it.
struct LayoutRect {
    int left = 10;
    int top = 10;
    int right = 10;
    int bottom = 10;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const LayoutRect&) const = default;
};

// The picture layout for a video of width x height on a form of the given client
// rectangle (the form's template size).
struct VideoLayout {
    LayoutRect frame;         // the current frame, drawn 1:1
    LayoutRect preview;       // the encoded preview, right of the frame
    LayoutRect normalSize;    // client size without the preview
    LayoutRect encodeSize;    // client size with the preview
    LayoutRect controlOrigin; // the controls' area under the frame
};

VideoLayout CalcVideoLayout(int width, int height, const LayoutRect& form);

// The viewer's controls in the order they are recorded.
enum class VideoControl { ScrollBar, FrameEdit, Encode, Play, Close };
inline constexpr std::size_t kVideoControlCount = 5;

// Moves the controls, given at their template places, under the frame: the scroll
// bar takes the frame's width, Close goes under the preview.
std::array<LayoutRect, kVideoControlCount>
LayoutVideoControls(const std::array<LayoutRect, kVideoControlCount>& atTemplate,
                    const LayoutRect& origin);
