#include "media/sequence_name.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/number_set.h"
#include "platform/dir_search.h"
#include "platform/warning.h"

namespace {
// More digits would not fit the 32-bit frame number; the ones before stay in the prefix.
constexpr std::size_t kMaxNumberDigits = 9;

std::string EscapePercent(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string Decimal(long number, std::size_t width) {
    const bool negative = number < 0;
    // Through unsigned, so that the most negative long has a magnitude too.
    unsigned long magnitude =
        negative ? 0ul - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude);
    const std::size_t used = digits.size() + (negative ? 1 : 0);
    if (used < width)
        digits.insert(0, width - used, '0');
    return negative ? "-" + digits : digits;
}
} // namespace

bool SequenceName(std::string& name, const std::string& pattern, long number) {
    name.clear();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            name += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            name += '%';
            ++i;
            continue;
        }
        // "%ld" or "%0Nld"; anything else is not a conversion of ours and stays as it is.
        std::size_t j = i + 1;
        std::size_t width = 0;
        if (j < pattern.size() && pattern[j] == '0') {
            ++j;
            while (j < pattern.size() && IsDigit(pattern[j]) && width < 1000)
                width = width * 10 + static_cast<std::size_t>(pattern[j++] - '0');
        }
        if (pattern.compare(j, 2, "ld") == 0) {
            name += Decimal(number, width);
            i = j + 1;
        } else {
            name += '%';
        }
    }
    return true;
}

bool ResolveSequence(const std::string& name, std::string& prefix, std::string& extension,
                     std::int32_t& first, std::uint32_t& count, std::string& pattern, bool scan,
                     std::uint32_t* throughLast) {
    const std::size_t dot = name.rfind('.');
    const bool hasDot = dot != std::string::npos;
    const std::string stem = hasDot ? name.substr(0, dot) : name;
    extension = hasDot ? name.substr(dot + 1) : std::string();
    // Behind the number: the dot and the extension. A name without a dot gets none, as
    // the file it names has none.
    const std::string tail = hasDot ? "." + extension : std::string();

    std::size_t digits = 0;
    while (digits < stem.size() && digits < kMaxNumberDigits &&
           IsDigit(stem[stem.size() - 1 - digits]))
        ++digits;
    prefix = stem.substr(0, stem.size() - digits);
    count = 0;

    if (digits == 0) {
        first = 0;
        pattern = EscapePercent(prefix) + EscapePercent(tail);
        if (scan) {
            std::string file;
            SequenceName(file, pattern, 0);
            count = CanOpenForReading(file) ? 1 : 0;
        }
        if (throughLast)
            *throughLast = count;
        return true;
    }

    const std::string run = stem.substr(prefix.size());
    first = static_cast<std::int32_t>(std::strtol(run.c_str(), nullptr, 10));
    const bool padded = first != 0 ? run[0] == '0' : run.size() > 1;
    pattern = EscapePercent(prefix) +
              (padded ? "%0" + std::to_string(run.size()) + "ld" : std::string("%ld")) +
              EscapePercent(tail);
    if (throughLast)
        *throughLast = 0;
    if (!scan)
        return true;

    CNumberSet numbers(first);
    long highest = first;
    const std::size_t separator = name.find_last_of("/\\");
    const std::string directory =
        separator == std::string::npos ? std::string() : name.substr(0, separator + 1);
    std::vector<std::string> entries;
    // The search covers one directory: a prefix that ends inside the directory part, or
    // an extension that holds a separator, has nothing to search.
    const bool searchable =
        prefix.size() >= directory.size() && tail.find_first_of("/\\") == std::string::npos;
    if (!searchable ||
        !FindFiles(directory, std::string_view(prefix).substr(directory.size()), tail, entries) ||
        entries.empty())
        ReportWarning("invalid file name\n");

    std::string candidate;
    for (const std::string& entry : entries) {
        const std::string path = directory + entry;
        if (path.size() < prefix.size() + tail.size())
            continue;
        const std::string number =
            path.substr(prefix.size(), path.size() - prefix.size() - tail.size());
        const long n = std::strtol(number.c_str(), nullptr, 10);
        // The file system tells case apart: only the exact name of frame n counts.
        SequenceName(candidate, pattern, n);
        if (candidate == path) {
            numbers.Add(n);
            highest = std::max(highest, n);
        }
    }
    count = numbers.RunLength();
    if (throughLast)
        *throughLast = std::max<std::uint32_t>(
            count, static_cast<std::uint32_t>(std::min<long>(highest - first, UINT32_MAX - 1) + 1));
    return true;
}
