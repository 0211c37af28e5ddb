#pragma once
// The desktop shell is a module of its own next to the program, loaded only when
// the command line goes on to the windows: a batch run (-s, -help) then never maps
// Qt or X, whose loading would cost more than a short job. The module finds the
// core in the program that loads it.

#include "app/command_line.h"

class CVantrelApp;

// The module's file, in the running program's directory.
inline constexpr char kDesktopModuleFile[] = "tovix_desktop.so";

// The module's one entry: the windowed start (RunDesktop) on the program's own
// application object and scan, returning the exit status.
inline constexpr char kDesktopEntryName[] = "TovixRunDesktop";
using DesktopEntry = int (*)(CVantrelApp* app, const CommandLineScan* scan);

// Loads the module and runs its entry. When it cannot be loaded, says so in one
// line on standard error and returns kNoDesktopExitStatus.
int RunDesktopModule(CVantrelApp& app, const CommandLineScan& scan);
