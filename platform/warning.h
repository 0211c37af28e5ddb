#pragma once
// The warning road: every failure text reaches the user through ReportWarning,
// which forwards to the installed handler; the default handler shows a box titled
// "Warning" or, while a warning log takes the lines (the script log of a run),
// writes a line into the log.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ui_services.h"

using WarningHandler = int (*)(const char* text);
// A handler that is given back the context it was installed with.
using ContextWarningHandler = int (*)(void* context, const char* text);

int ReportWarning(const char* text);
// ReportWarning of a text worded by MessageText.
int ReportWarningText(const char* format, ...) __attribute__((format(printf, 1, 2)));
int DefaultWarningHandler(const char* text);
void SetWarningHandler(WarningHandler handler);
void SetWarningHandler(ContextWarningHandler handler, void* context);
void ResetWarningHandler();
void SetWarningOwner(WindowHandle owner);
WindowHandle WarningOwner();

// While a file is set here the default handler writes "Warning: <text>\n" into it,
// flushed at once, and shows no box. The file stays its owner's; null ends it.
void SetWarningLog(std::FILE* log);

// While one lives, the warnings of the thread that made it are kept in `into` rather
// than shown, and those of other threads go on as before: for work done before its
// turn, possibly on a thread of its own, whose messages must come at that turn
// (through ReportWarning, one by one).
class HeldWarnings {
public:
    explicit HeldWarnings(std::vector<std::string>& into);
    ~HeldWarnings();
    HeldWarnings(const HeldWarnings&) = delete;
    HeldWarnings& operator=(const HeldWarnings&) = delete;

private:
    std::vector<std::string>* m_previousInto;
};
