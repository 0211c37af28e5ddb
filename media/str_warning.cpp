/*
 * Formats a message around a name, in a buffer 128 bytes longer than the name, and passes it to
 * ReportWarning.
 */
#include "media/str_warning.h"

#include <algorithm>
#include <cstdio>

#include "platform/warning.h"

void ReportWarningNamed(const char* format, const std::string& name) {
    std::string text(name.size() + 128, '\0');
    const int n = std::snprintf(text.data(), text.size(), format, name.c_str());
    // snprintf returns the length it wanted, not what fitted, hence the cap; an error gives an
    // empty text.
    text.resize(n > 0 ? std::min(static_cast<std::size_t>(n), text.size() - 1) : 0);
    ReportWarning(text.c_str());
}
