#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cdimage/raw_sector.h"

namespace quillon {

inline constexpr int kDefaultSectorSize = kMode2SectorSize;

struct QuillonOptions {
    int sectorSize = kDefaultSectorSize;
    bool keepSystemArea = false;
    std::string input;
    std::string output;
};

// Reads the words after the program name: [s] [SectorSize] input output. Nothing
// when their number or an option word is wrong (the caller then shows the usage).
std::optional<QuillonOptions> ParseQuillonArguments(std::span<const std::string> args);

// Reads a number the way C's "%i" conversion does: leading blanks, a sign, then
// decimal, 0x-hexadecimal or 0-octal digits, anything after them ignored. Nothing
// when no digit is there or the value is out of range.
std::optional<long long> ParseCNumber(const std::string& word);

// The part of `path` after its last '/', ':' or '\\'; the first character never
// counts as a separator, so "/x" stays whole.
std::string_view BaseName(std::string_view path);

// The usage text for this program name (its base name is shown, even when empty).
std::string UsageText(std::string_view programName);

} // namespace quillon
