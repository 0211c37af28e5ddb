#pragma once
// The program's entry after its main has chosen the build variant: the command
// line first, then (when it does not end the program) the desktop shell, which
// the program hands in so that this layer stays free of it. Returns the exit
// status.

#include "app/command_line.h"

class CVantrelApp;

// Exit status of a start that would open the main window but cannot.
inline constexpr int kNoDesktopExitStatus = 2;

using DesktopStart = int (*)(CVantrelApp& app, const CommandLineScan& scan);

int RunApplication(int argc, char** argv, DesktopStart desktop);
