#pragma once
// Tile and Cascade of the main window's child windows. Both place the windows
// inside the area's viewport and never resize the main window: Qt's own tiling
// grows the area, and with it the main window, until the fixed-size frames of the
// forms fit its grid.
//
// The layouts are plain geometry, so that their edge cases are tested without
// windows; the area functions apply them to the visible windows that are not
// minimized, in the order they were made (a maximized one is restored first),
// and stack them in that order so that each title bar stays in sight.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <span>
#include <vector>

class QMdiArea;

// n resizable windows in a grid of near-square cells that fills the area.
std::vector<QRect> GridTile(int n, QSize area);
// Windows that keep their sizes, left to right in rows; the rows are drawn closer
// (overlapping, but each at least step below the one before) where they would
// pass the area's bottom. Every top-left lies inside the area.
std::vector<QPoint> FlowTile(std::span<const QSize> sizes, QSize area, int step);
// n windows, each step right and down from the one before, starting at the top
// again where the next title bar would leave the area.
std::vector<QPoint> CascadePositions(int n, QSize area, int step);

// A grid when every window can be resized, otherwise the flow.
void TileSubWindows(QMdiArea& area);
// The current window ends on top; a resizable window shrinks to stay inside the
// area where it can.
void CascadeSubWindows(QMdiArea& area);
