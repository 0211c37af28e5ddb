#pragma once
// Whether the desktop can open its main window, found before any Qt object exists:
// Qt aborts the program when its platform cannot reach the display it is given. A
// display is taken as reachable when the X server that DISPLAY names accepts a
// connection, or the Wayland compositor that WAYLAND_DISPLAY names does and this
// Qt has a Wayland platform; a platform other than those two that QT_QPA_PLATFORM
// names (offscreen, vnc, ...) is trusted.

#include <string>

struct DisplayProbe {
    bool reachable = false;
    // Not reachable: why, as words for the one line on standard error.
    std::string why;
    // Reachable only through this Qt platform (Wayland when no X server answers),
    // which Qt would not choose by itself; empty when Qt's own choice works.
    std::string platform;
};

DisplayProbe ProbeDisplay();
