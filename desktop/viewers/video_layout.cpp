/*
 * Computes the viewer's rectangles in two steps: CalcVideoLayout places the pictures and sizes the
 * window, and its controlOrigin then tells LayoutVideoControls where the controls go. One margin
 * separates neighbouring areas.
 */
#include "desktop/viewers/video_layout.h"

#include <algorithm>

namespace {
constexpr int kMargin = 10;

LayoutRect MovedBy(const LayoutRect& r, int dx, int dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
} // namespace

VideoLayout CalcVideoLayout(int width, int height, const LayoutRect& form) {
    VideoLayout l;
    l.frame = {kMargin, kMargin, kMargin + width, kMargin + height};
    // For 320 x 240 the frame spans 10 to 330 across and the preview 340 to 660.
    l.preview = {width + 2 * kMargin, kMargin, 2 * width + 2 * kMargin, height + kMargin};
    const int clientHeight = form.Height() + height + 3 * kMargin;
    l.normalSize = {0, 0, std::max(form.Width(), width) + 2 * kMargin, clientHeight};
    // At width 320 on a narrower form this gives 650 + 20 = 670, one margin past the preview.
    l.encodeSize = {0, 0, std::max(form.Width(), 2 * width + kMargin) + 2 * kMargin, clientHeight};
    l.controlOrigin = {kMargin, height + 2 * kMargin, kMargin + width, form.bottom};
    return l;
}

std::array<LayoutRect, kVideoControlCount>
LayoutVideoControls(const std::array<LayoutRect, kVideoControlCount>& atTemplate,
                    const LayoutRect& origin) {
    std::array<LayoutRect, kVideoControlCount> placed;
    for (std::size_t i = 0; i < kVideoControlCount; ++i)
        placed[i] = MovedBy(atTemplate[i], origin.left, origin.top);
    LayoutRect& scroll = placed[static_cast<std::size_t>(VideoControl::ScrollBar)];
    scroll.right = scroll.left + origin.Width();
    const LayoutRect& close = atTemplate[static_cast<std::size_t>(VideoControl::Close)];
    // Close's own template left is subtracted, so it lands exactly on the preview's left edge.
    placed[static_cast<std::size_t>(VideoControl::Close)] =
        MovedBy(close, origin.right + kMargin - close.left, origin.top);
    return placed;
}
