/*
 * Turns script argument words that start with a number into settings, working in two steps:
 * measure the leading number by hand, then convert exactly that stretch with std::from_chars.
 * Whatever follows the measured length is the unit, compared exactly and case-sensitively. Each
 * parser writes its result only on success; otherwise it reports a message ending in the whole
 * word and returns false.
 */
#include "words/script_numbers.h"

#include <charconv>
#include <limits>
#include <string>

#include "codec/str_sector.h"
#include "words/script_keywords.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t DigitRun(std::string_view s, std::size_t from) {
    std::size_t i = from;
    while (i < s.size() && IsDigit(s[i]))
        ++i;
    return i - from;
}

// Length of the leading decimal floating-point number of s: digits with an
// optional fraction and an optional exponent, at least one mantissa digit.
// 0 when there is none.
std::size_t DecimalNumberLength(std::string_view s) {
    std::size_t i = DigitRun(s, 0);
    std::size_t mantissaDigits = i;
    // A point counts only with a digit on some side of it: "5." has length 2 and ".5" has length
    // 2, but "." alone gives 0.
    if (i < s.size() && s[i] == '.') {
        const std::size_t fraction = DigitRun(s, i + 1);
        mantissaDigits += fraction;
        if (mantissaDigits > 0)
            i += 1 + fraction;
    }
    if (mantissaDigits == 0)
        return 0;
    // An exponent is taken only when digits follow it, so "1e3hz" leaves "hz" as the unit, while
    // "1e" has length 1 and leaves "e".
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        const std::size_t exponent = DigitRun(s, j);
        if (exponent > 0)
            i = j + exponent;
    }
    return i;
}

void ReportWord(ScriptWordErrorReporter& report, const char* prefix, const char* word) {
    report.ReportWordError((std::string(prefix) + word).c_str());
}

} // namespace

std::optional<LeadingNumber> ReadLeadingNumber(std::string_view word) {
    LeadingNumber n;
    n.length = DigitRun(word, 0);
    // No digits is still a result, with value 0 and length 0; only an overflow gives nullopt.
    // Callers that need a number must therefore refuse 0 themselves.
    if (n.length == 0)
        return n;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + n.length, n.value, 10);
    if (ec != std::errc() || end != word.data() + n.length)
        return std::nullopt;
    return n;
}

bool ParseKovaVersion(std::uint8_t* result, const char* word, ScriptWordErrorReporter& report) {
    // A null word becomes empty text, because both the string_view and the message need a real
    // string.
    if (!word)
        word = "";
    const auto n = ReadLeadingNumber(word);
    if (!n || (n->value != 2 && n->value != 3)) {
        ReportWord(report, "Undefined kova version: ", word);
        return false;
    }
    *result = static_cast<std::uint8_t>(n->value);
    return true;
}

bool ParseLimitSize(std::uint32_t* result, const char* word, ScriptWordErrorReporter& report) {
    if (!word)
        word = "";
    const std::string_view w(word);
    const auto n = ReadLeadingNumber(w);
    if (!n || n->value < 1) {
        ReportWord(report, "Invalid limit size: ", word);
        return false;
    }
    const std::string_view unit = w.substr(n->length);
    if (unit == "sector" || unit == "sectors") {
        // Checked before multiplying, since the product would wrap in 32 bits: with 2016 bytes per
        // sector, 2130440 sectors is the largest count that passes.
        if (n->value > std::numeric_limits<std::uint32_t>::max() / kStrSectorPayload) {
            ReportWord(report, "Invalid limit size: ", word);
            return false;
        }
        *result = n->value * kStrSectorPayload;
        return true;
    }
    if (unit == "byte" || unit == "bytes") {
        *result = n->value;
        return true;
    }
    ReportWord(report, "Invalid unit: ", word);
    return false;
}

bool ParsePcmFrequency(std::uint32_t* result, const char* word, ScriptWordErrorReporter& report) {
    if (!word)
        word = "";
    const std::string_view w(word);
    const std::size_t length = DecimalNumberLength(w);
    double number = 0.0;
    if (length > 0) {
        const auto [end, ec] =
            std::from_chars(w.data(), w.data() + length, number, std::chars_format::general);
        if (ec != std::errc() || end != w.data() + length)
            number = 0.0; // out of range: refused below like any unusable number
    }
    // Also catches a word without a leading number, for which number is still 0.0.
    if (!(number > 0.0)) {
        ReportWord(report, "Invalid frequency: ", word);
        return false;
    }
    const std::string_view unit = w.substr(length);
    double hz;
    if (unit == "hz")
        hz = number;
    else if (unit == "khz" || unit.empty())
        hz = number * 1000.0;
    else {
        ReportWord(report, "Invalid unit: ", word);
        return false;
    }
    // A rate has to be a whole number of Hz that fits 32 bits and is not 0 once
    // truncated.
    if (!(hz >= 1.0) || hz >= 4294967296.0) {
        ReportWord(report, "Invalid frequency: ", word);
        return false;
    }
    *result = static_cast<std::uint32_t>(hz);
    return true;
}
