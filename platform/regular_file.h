#pragma once
// Inputs and outputs are regular files. A FIFO would make an open wait for the
// other end, a directory or a device has no end or no bytes to give (or takes them
// without keeping them); each is refused at once, without blocking, like a file that
// cannot be opened. An output may also be a file that does not exist yet.

#include <cstdint>
#include <cstdio>
#include <string>

// A descriptor open for reading on path, or -1 when path cannot be opened or is
// not a regular file (errno then tells why; EINVAL for a file of another kind).
// size, when given, receives the file's size as the check found it.
int OpenRegularFileForReading(const std::string& path, std::int64_t* size = nullptr);
// The same as a stdio stream, for any fopen mode: a read mode opens as above, a
// write or append mode as OpenRegularFileForWriting.
std::FILE* OpenRegularFile(const std::string& path, const char* mode);

// True when path may be written as an output: no file has its name yet, or a
// regular one (a link counts as what it points to). Else false, errno telling why
// (EINVAL for a file of another kind).
bool CanBeOutput(const std::string& path);
// A descriptor open for writing on path; flags add O_CREAT, O_TRUNC, O_APPEND or
// O_RDWR. -1 when path cannot be opened or is not a regular file
// (errno EINVAL); a file of another kind is neither waited on nor emptied. size, when
// given, receives the file's size once opened (0 when emptied).
int OpenRegularFileForWriting(const std::string& path, int flags, std::int64_t* size = nullptr);
// True when path names a regular file (a link counts as what it points to).
bool IsRegularFile(const std::string& path);
// Why path gives no data, as a phrase for a message ("it is missing", "it is not a
// regular file", "it cannot be read", "it is empty"); empty when none of these holds.
std::string WhyUnreadable(const std::string& path);
