#pragma once
// A document's save: the bytes go to a temporary file in the target's directory,
// which then takes the target's place by a rename, so that a failed or short write
// leaves the old file whole. An existing file keeps its permissions.

#include <string>
#include <string_view>

// True when the file holds exactly bytes; false (with errno) and the old file
// untouched otherwise.
bool WriteFileReplacing(const std::string& path, std::string_view bytes);
