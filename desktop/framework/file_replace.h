#pragma once
// A document's save: the bytes go to a temporary file in the target's directory,
// which then takes the target's place by a rename, so that a failed or short write
// leaves the old file whole. An existing file keeps its permissions, and a target
// that is a symbolic link stays one: its file is replaced.

#include <string>
#include <string_view>

// True when the file holds exactly bytes; false (with errno) and the old file
// untouched otherwise.
bool WriteFileReplacing(const std::string& path, std::string_view bytes);
// The same with the bytes of the file at source, copied piece by piece (it may be
// larger than memory).
bool CopyFileReplacing(const std::string& path, const std::string& source);
