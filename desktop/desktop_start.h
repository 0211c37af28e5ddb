#pragma once
// The windowed start, after the command line has decided that the program goes
// on: no Qt object exists before this is called, and none after it returns.

#include <functional>

#include "app/command_line.h"

class CDesktopApp;
class CVantrelApp;

// Without a display it can reach (ProbeDisplay) says so on standard error and
// returns 2; else runs the desktop until the main window closes and returns its
// exit status.
int RunDesktop(CVantrelApp& app, const CommandLineScan& scan);

// What runs once the desktop has started (for the program, the message loop); its
// result is the exit status.
using DesktopRun = std::function<int(CDesktopApp&)>;
// RunDesktop with run in place of the message loop, so that a tool sees the
// windows exactly as the program opens them.
int RunDesktopThen(CVantrelApp& app, const CommandLineScan& scan, const DesktopRun& run);

// RunDesktop as the desktop module's entry, which the program looks up by name
// (app/desktop_module.h).
extern "C" int TovixRunDesktop(CVantrelApp* app, const CommandLineScan* scan);
