/*
 * Turns the words after the program name into options and builds the usage text. File names are
 * found by position, the last two words, and what stands before them must be the system area flag
 * or a sector size. A single bad word rejects the whole command line, so a caller never sees
 * half-filled options.
 */
#include "cdimage/quillon_options.h"

#include <cerrno>
#include <cstdlib>

namespace quillon {

namespace {

// Matches the whole word; "-s" or "ss" goes on to the number parser, finds no digits there and is
// rejected.
bool IsSystemAreaFlag(const std::string& word) {
    return word == "s" || word == "S";
}

// Takes the wide type so that the check comes before the narrowing to int: 4294969648 would
// otherwise wrap to 2352 and pass.
bool IsSectorSize(long long value) {
    return value == kRawSectorSize || value == kMode2SectorSize || value == kDataSectorSize;
}

} // namespace

std::optional<long long> ParseCNumber(const std::string& word) {
    // A C library that also reads 0b-binary numbers would take "0b..." whole; the
    // integer conversion of the command line reads only its "0".
    std::size_t at = word.find_first_not_of(" \t\n\v\f\r");
    if (at != std::string::npos && (word[at] == '+' || word[at] == '-')) {
        ++at;
    }
    if (at != std::string::npos && at + 1 < word.size() && word[at] == '0' &&
        (word[at + 1] == 'b' || word[at + 1] == 'B')) {
        return 0;
    }
    const char* begin = word.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would
    // reject a good number.
    errno = 0;
    // Base 0 lets the prefix choose: "2352", "0x930" and "04460" all give 2352.
    const long long value = std::strtoll(begin, &end, 0);
    if (end == begin || errno == ERANGE) {
        return std::nullopt;
    }
    return value;
}

std::optional<QuillonOptions> ParseQuillonArguments(std::span<const std::string> args) {
    // Two file names, plus at most two option words.
    if (args.size() < 2 || args.size() > 4) {
        return std::nullopt;
    }
    QuillonOptions options;
    options.output = args[args.size() - 1];
    options.input = args[args.size() - 2];
    // Right to left, so that of two sizes the leftmost is the one that stays.
    const auto words = args.first(args.size() - 2);
    for (auto it = words.rbegin(); it != words.rend(); ++it) {
        if (IsSystemAreaFlag(*it)) {
            options.keepSystemArea = true;
            continue;
        }
        const auto size = ParseCNumber(*it);
        if (!size || !IsSectorSize(*size)) {
            return std::nullopt;
        }
        // For "2048 2352 in out" this stores 2352, then 2048. Both words must still be valid
        // sizes.
        options.sectorSize = static_cast<int>(*size);
    }
    return options;
}

std::string_view BaseName(std::string_view path) {
    // Stops before index 0. A path ending in a separator, such as "dir/", gives an empty name.
    for (std::size_t i = path.size(); i > 1; --i) {
        const char c = path[i - 1];
        if (c == '/' || c == ':' || c == '\\') {
            return path.substr(i);
        }
    }
    return path;
}

std::string UsageText(std::string_view programName) {
    std::string text = " This program converts 'ready to burn' CD images (like those produced by\n"
                       " TORQUIN) to plain CD images.\n"
                       " Usage: ";
    text += BaseName(programName);
    text += " [s] [SectorSize] <input filename> <output filename>\n"
            "  The 's' flag causes the system area (sectors 0 - 15) to be kept.\n"
            "  SectorSize should be 2352, 2336 (the default), or 2048.\n"
            "  The input file is a 'ready to burn' CD image.\n"
            "  The output file is a normal CD image which will be created.\n";
    return text;
}

} // namespace quillon
