#pragma once
// The program's entry after its main has chosen the build variant: the command
// line first, then (when it does not end the program) the desktop shell. Returns
// the exit status.

// Exit status of a start that would open the main window, while this build has
// no desktop shell.
inline constexpr int kNoDesktopExitStatus = 2;

int RunApplication(int argc, char** argv);
