#pragma once
// Directory search without a shell or glob characters: the names in one directory
// that begin and end with given texts, compared literally and case-sensitively.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// Appends to names every entry of directory (empty: the current directory) that is
// not a directory and whose name is head, any text (possibly none), then tail.
// False when the directory cannot be read.
bool FindFiles(const std::string& directory, std::string_view head, std::string_view tail,
               std::vector<std::string>& names);

// Every entry's name in directory (empty: the current directory), of any kind; nothing
// when it cannot be read or holds more than most entries, so that a caller that only
// wants to spare itself a lookup a name never reads a huge directory for it.
std::optional<std::unordered_set<std::string>> DirectoryNames(const std::string& directory,
                                                              std::size_t most);

// True when path names a regular file that can be opened for reading.
bool CanOpenForReading(const std::string& path);
