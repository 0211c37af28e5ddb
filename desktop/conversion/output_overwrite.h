#pragma once
// A conversion must never write over what it reads: the output is refused when it
// is the input file itself, however it is spelt, or, for numbered sequences, when
// one of the frame files it would write is one of the input's frame files.

#include <cstdint>
#include <string>

// True, after a warning naming both files, when writing frames frames of outName
// (format outFormat) would overwrite a file of the source inName (format inFormat).
// Looks only at files that exist; opens nothing.
bool OutputOverwritesInput(const std::string& inName, const std::string& inFormat,
                           std::uint32_t frames, const std::string& outName,
                           const std::string& outFormat);
