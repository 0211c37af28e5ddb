#pragma once
// Directory search without a shell or glob characters: the names in one directory
// that begin and end with given texts, compared literally and case-sensitively.

#include <string>
#include <string_view>
#include <vector>

// Appends to names every entry of directory (empty: the current directory) that is
// not a directory and whose name is head, any text (possibly none), then tail.
// False when the directory cannot be read.
bool FindFiles(const std::string& directory, std::string_view head, std::string_view tail,
               std::vector<std::string>& names);

// True when path names a regular file that can be opened for reading.
bool CanOpenForReading(const std::string& path);
