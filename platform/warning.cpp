#include "platform/warning.h"

#include <cstdarg>

#include "platform/message_text.h"

namespace {
WarningHandler g_handler = DefaultWarningHandler;
WindowHandle g_owner = nullptr;
std::FILE* g_log = nullptr;
thread_local std::vector<std::string>* t_held = nullptr;
} // namespace

int ReportWarning(const char* text) {
    if (t_held) {
        t_held->emplace_back(text ? text : "");
        return 1;
    }
    return g_handler(text ? text : "");
}

int ReportWarningText(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const std::string text = MessageTextV(format, args);
    va_end(args);
    return ReportWarning(text.c_str());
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

HeldWarnings::HeldWarnings(std::vector<std::string>& into) : m_previousInto(t_held) {
    t_held = &into;
}

HeldWarnings::~HeldWarnings() {
    t_held = m_previousInto;
}
