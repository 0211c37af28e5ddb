#include "platform/warning.h"

namespace {
WarningHandler g_handler = DefaultWarningHandler;
WindowHandle g_owner = nullptr;
std::FILE* g_log = nullptr;
} // namespace

int ReportWarning(const char* text) {
    return g_handler(text ? text : "");
}

int DefaultWarningHandler(const char* text) {
    if (!text)
        text = "";
    if (g_log) {
        std::fprintf(g_log, "Warning: %s\n", text);
        std::fflush(g_log);
        return 1;
    }
    return Ui().MessageBox(g_owner, text, "Warning", MB_ICONEXCLAMATION);
}

void SetWarningHandler(WarningHandler handler) {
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

void SetWarningLog(std::FILE* log) {
    g_log = log;
}
