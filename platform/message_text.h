#pragma once
// The one way a message is worded with numbers and names in it: a printf format,
// checked by the compiler against its arguments, into a text of whatever length
// the words need (never cut at a buffer's end).

#include <cstdarg>
#include <string>

std::string MessageText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string MessageTextV(const char* format, std::va_list args)
    __attribute__((format(printf, 1, 0)));
