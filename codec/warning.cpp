/*
 * Holds the installed handler, the owner window and the log file as plain globals that the
 * functions here share. The handler pointer starts at the default and is never null, so a report
 * calls it unchecked.
 */
#include "codec/warning.h"

#include <cstdio>

namespace {
WarningHandler g_handler = DefaultWarningHandler;
WindowHandle g_owner = nullptr;
int g_logOpen = 0;
const char* g_logName = nullptr; // the caller's string, not a copy
std::FILE* g_logFile = nullptr;
} // namespace

int ReportWarning(const char* text) {
    return g_handler(text ? text : "");
}

int DefaultWarningHandler(const char* text) {
    if (!text)
        text = "";
    if (g_logOpen && g_logFile) {
        std::fprintf(g_logFile, "Warning: %s\n", text);
        // Flushed at once, so that the warning is in the file even if the program ends abnormally
        // soon after.
        std::fflush(g_logFile);
        return 1;
    }
    return Ui().MessageBox(g_owner, text, "Warning", MB_ICONEXCLAMATION);
}

void SetWarningHandler(WarningHandler handler) {
    // Null puts the default back, which keeps the pointer callable.
    g_handler = handler ? handler : DefaultWarningHandler;
}

void ResetWarningHandler() {
    g_handler = DefaultWarningHandler;
}

void SetWarningOwner(WindowHandle owner) {
    g_owner = owner;
}

WindowHandle WarningOwner() {
    return g_owner;
}

bool OpenScriptLog(const char* fileName) {
    g_logName = fileName;
    if (g_logFile) {
        std::fclose(g_logFile);
        g_logFile = nullptr;
    }
    // Append mode keeps the lines of earlier runs.
    std::FILE* f = fileName ? std::fopen(fileName, "a") : nullptr;
    if (!f)
        return false;
    g_logFile = f;
    g_logOpen = 1;
    return true;
}

void CloseScriptLog() {
    if (g_logFile)
        std::fclose(g_logFile);
    g_logFile = nullptr;
    g_logOpen = 0;
    g_logName = nullptr;
}

bool WriteScriptLog(const char* text) {
    if (!g_logOpen || !g_logFile || !text)
        return false;
    // Written as it comes: no prefix, line end or flush is added here.
    std::fputs(text, g_logFile);
    return true;
}

bool ScriptLogIsOpen() {
    return g_logOpen != 0;
}
