#pragma once
// What a frame-sequence object (one file per frame) keeps of the name it was given,
// and how it opens: frame i is the file of the number first + i.

#include <cstdint>
#include <string>
#include <string_view>

struct SequenceFiles {
    std::string extension;
    std::string prefix;
    std::string pattern;
    std::int32_t first = 0;

    // Reading: the named file must exist ("Cannot open %s\n" otherwise, and false);
    // the sequence is then resolved with the scan and count is its frame count, up
    // to the highest frame found (a missing frame in between is counted).
    // Writing: resolved without looking at the disk, count 0.
    bool Open(const std::string& name, bool reading, std::uint32_t& count);
    // The file of frame index.
    std::string FrameName(std::int32_t index) const;
};

// Only the first character of a mode text counts: 'r' reads, anything else writes.
inline bool IsReadMode(std::string_view mode) {
    return !mode.empty() && mode[0] == 'r';
}
