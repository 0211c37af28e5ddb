#pragma once
// Inputs are regular files. A FIFO would make an open for reading wait for a
// writer, a directory or a device has no end or no bytes to give; each is refused
// at once, without blocking, like a file that cannot be opened.

#include <cstdio>
#include <string>

// A descriptor open for reading on path, or -1 when path cannot be opened or is
// not a regular file (errno then tells why; EINVAL for a file of another kind).
int OpenRegularFileForReading(const std::string& path);
// The same as a stdio stream; mode is a read mode ("r" or "rb").
std::FILE* OpenRegularFile(const std::string& path, const char* mode);
// True when path names a regular file (a link counts as what it points to).
bool IsRegularFile(const std::string& path);
// Why path gives no data, as a phrase for a message ("it is missing", "it is not a
// regular file", "it cannot be read", "it is empty"); empty when none of these holds.
std::string WhyUnreadable(const std::string& path);
