/*
 * Holds the one log file and lends its handle to the warning code, which must lose it before the
 * file closes.
 */
#include "engine/script_log.h"

#include <cstdio>
#include <memory>

#include "platform/stdio_file.h"
#include "platform/warning.h"

namespace {

StdioFile& Log() {
    static StdioFile log;
    return log;
}

} // namespace

bool OpenScriptLog(const char* fileName) {
    StdioFile file = fileName ? OpenStdioFile(fileName, "a") : nullptr;
    if (!file)
        return false;
    // Reached only once the new file is open, so a failed open leaves an earlier log running.
    CloseScriptLog();
    Log() = std::move(file);
    SetWarningLog(Log().get());
    return true;
}

void CloseScriptLog() {
    SetWarningLog(nullptr);
    Log().reset();
}

bool WriteScriptLog(const char* text) {
    if (!Log() || !text)
        return false;
    std::fputs(text, Log().get());
    return true;
}

bool ScriptLogIsOpen() {
    return Log() != nullptr;
}
