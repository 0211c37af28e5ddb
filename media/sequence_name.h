#pragma once
// Numbered file sequences: one file per frame, named by one of its files (as a rule
// the first, e.g. clip/frame0001.rgb). Frame i is the file that SequenceName makes
// from the pattern and the first number plus i.

#include <cstdint>
#include <string>

// Splits name into prefix (directory included), extension (behind the last '.') and
// first number, and makes the name pattern: the prefix, "%0Nld" or "%ld" (none for an
// unnumbered name), then '.' and the extension when the name has a dot; a '%' of the
// prefix or extension stands doubled. With scan, count is the length of the unbroken
// run of existing files from the first number (at least 1; for an unnumbered name 1 or
// 0, whether the file can be opened); without scan it is 0 and the disk is not
// touched. Only the last nine digits make the number, so that it fits in 32 bits.
// Always true.
// throughLast, when given, receives with scan the count from the first number to the
// highest one found: beyond count when the run has a hole (a frame missing, or a
// directory in its place, with frames after it).
bool ResolveSequence(const std::string& name, std::string& prefix, std::string& extension,
                     std::int32_t& first, std::uint32_t& count, std::string& pattern, bool scan,
                     std::uint32_t* throughLast = nullptr);

// The pattern formatted with number: "%ld" and "%0Nld" take it (as printf would),
// "%%" stands for '%'. Always true.
bool SequenceName(std::string& name, const std::string& pattern, long number);
