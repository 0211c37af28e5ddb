#pragma once
// The warning road: every failure text reaches the user through ReportWarning,
// which forwards to the installed handler; the default handler shows a box titled
// "Warning" or, while the script log is open, writes a line into the log.

#include "platform/ui_services.h"

using WarningHandler = int (*)(const char* text);

int ReportWarning(const char* text);
int DefaultWarningHandler(const char* text);
void SetWarningHandler(WarningHandler handler);
void ResetWarningHandler();
void SetWarningOwner(WindowHandle owner);
WindowHandle WarningOwner();

// The script log, opened by the Script window around a run.
bool OpenScriptLog(const char* fileName);
void CloseScriptLog();
bool WriteScriptLog(const char* text);
bool ScriptLogIsOpen();
