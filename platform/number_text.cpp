/*
 * Accepts a text only when all of it is one number in range: "12" gives 12, while "12x", " 12" and
 * "" give nothing. Surrounding spaces and tabs fail the parse too, unless TrimBlanks removes them
 * first.
 */
#include "platform/number_text.h"

#include <charconv>
#include <cmath>

std::string_view TrimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

namespace {
template <class Number> std::optional<Number> ParseWhole(std::string_view text) {
    Number value{};
    const char* const end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || stop != end)
        return std::nullopt;
    return value;
}
} // namespace

std::optional<long long> ParseWholeInteger(std::string_view text) {
    return ParseWhole<long long>(text);
}

std::optional<double> ParseWholeNumber(std::string_view text) {
    const std::optional<double> value = ParseWhole<double>(text);
    // from_chars also reads "inf" and "nan" as numbers; they are refused here.
    if (value && !std::isfinite(*value))
        return std::nullopt;
    return value;
}
