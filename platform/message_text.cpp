/*
 * Measures the formatted length first, then writes into a string of exactly that size.
 */
#include "platform/message_text.h"

#include <cstdio>

std::string MessageText(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string text = MessageTextV(format, args);
    va_end(args);
    return text;
}

std::string MessageTextV(const char* format, std::va_list args) {
    // Measuring uses up a va_list, so it gets a copy; args stays fresh for the write.
    std::va_list measure;
    va_copy(measure, args);
    const int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n <= 0)
        return {};
    std::string text(static_cast<std::size_t>(n), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}
