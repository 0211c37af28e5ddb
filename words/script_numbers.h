#pragma once
// Number words of scripts. Only plain decimal digits are numbers: signs, "inf",
// "nan" and hexadecimal are not, and a value that does not fit is refused rather
// than wrapped, so a bad word gets its command's message instead of a wild value.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "words/script_keywords.h"

// The leading decimal digits of a word, as atoi reads a script word (value 0 and
// no digits when it has none), and how many characters they take. Nothing when
// the digits do not fit 32 bits.
struct LeadingNumber {
    std::uint32_t value = 0;
    std::size_t length = 0;
};
std::optional<LeadingNumber> ReadLeadingNumber(std::string_view word);

// KOVA image version 2 or 3.
bool ParseKovaVersion(std::uint8_t* result, const char* word, ScriptWordErrorReporter& report);
// A frame size limit: a number of 1 or more followed by "sector", "sectors"
// (2016 payload bytes each), "byte" or "bytes"; the result in bytes.
bool ParseLimitSize(std::uint32_t* result, const char* word, ScriptWordErrorReporter& report);
// A PCM sample rate: a decimal number above 0 followed by "hz", "khz" or nothing
// (kHz); the result in whole Hz.
bool ParsePcmFrequency(std::uint32_t* result, const char* word, ScriptWordErrorReporter& report);
