#pragma once
// Numbers typed into the program's fields, read in the C locale. The readers take
// the whole text as given: the callers decide what blanks and signs they allow
// around it.

#include <optional>
#include <string_view>

// Spaces and tabs off both ends.
std::string_view TrimBlanks(std::string_view text);
// A decimal integer, '-' allowed; nothing when the text holds anything else or
// the value does not fit.
std::optional<long long> ParseWholeInteger(std::string_view text);
// A finite number (no '+', no blanks); nothing otherwise.
std::optional<double> ParseWholeNumber(std::string_view text);
