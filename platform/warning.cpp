/*
 * Sends a warning to the calling thread's holding list if it has one, else to the installed
 * handler; the default handler picks the log over a message box. The holding list is per thread,
 * while handlers, owner and log are shared by the whole process.
 */
#include "platform/warning.h"

#include <cstdarg>

#include "platform/message_text.h"

namespace {
// The installed handler: the one with a context when it is set, else the plain one.
WarningHandler g_handler = DefaultWarningHandler;
ContextWarningHandler g_contextHandler = nullptr;
void* g_context = nullptr;
WindowHandle g_owner = nullptr;
std::FILE* g_log = nullptr;
thread_local std::vector<std::string>* t_held = nullptr;
} // namespace

int ReportWarning(const char* text) {
    if (t_held) {
        // Copied, because the text may not outlive the call: ReportWarningText passes a local
        // string. The 1 returned equals IDOK, as if the box had been answered.
        t_held->emplace_back(text ? text : "");
        return 1;
    }
    if (!text)
        text = "";
    // g_handler needs no null check: both setters put the default there in place of null.
    return g_contextHandler ? g_contextHandler(g_context, text) : g_handler(text);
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
    g_contextHandler = nullptr;
    g_context = nullptr;
}

// Resetting g_handler too means a null handler here brings the default back.
void SetWarningHandler(ContextWarningHandler handler, void* context) {
    g_handler = DefaultWarningHandler;
    g_contextHandler = handler;
    g_context = handler ? context : nullptr;
}

void ResetWarningHandler() {
    SetWarningHandler(DefaultWarningHandler);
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

// The outer list is saved so that holders can nest; they must end in reverse order, on their own
// thread, and before the vector does.
HeldWarnings::HeldWarnings(std::vector<std::string>& into) : m_previousInto(t_held) {
    t_held = &into;
}

HeldWarnings::~HeldWarnings() {
    t_held = m_previousInto;
}
