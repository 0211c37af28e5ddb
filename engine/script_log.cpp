#include "engine/script_log.h"

#include <cstdio>
#include <memory>

#include "platform/warning.h"

namespace {

using LogFile = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

LogFile& Log() {
    static LogFile log(nullptr, &std::fclose);
    return log;
}

} // namespace

bool OpenScriptLog(const char* fileName) {
    LogFile file(fileName ? std::fopen(fileName, "a") : nullptr, &std::fclose);
    if (!file)
        return false;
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
