#pragma once
// The windowed start, after the command line has decided that the program goes
// on: no Qt object exists before this is called, and none after it returns.

#include "app/command_line.h"

class CVantrelApp;

// Without a display says so on standard error and returns 2; else runs the
// desktop until the main window closes and returns its exit status.
int RunDesktop(CVantrelApp& app, const CommandLineScan& scan);

// True when some display is named: DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM.
bool DisplayAvailable();
