#pragma once
// A C stdio stream owned by its holder: closed when the holder lets it go, on
// every path. CloseStdioFile closes it at once when the result matters.

#include <cstdio>
#include <memory>
#include <string>

#include "platform/regular_file.h"

struct StdioFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using StdioFile = std::unique_ptr<std::FILE, StdioFileCloser>;

// Null when the file cannot be opened or is not a regular file (an output may also
// be a new one): nothing waits on a FIFO or writes into a device.
inline StdioFile OpenStdioFile(const std::string& path, const char* mode) {
    return StdioFile(OpenRegularFile(path, mode));
}

// False when bytes still buffered could not be written; the handle is then empty.
inline bool CloseStdioFile(StdioFile& file) {
    return !file || std::fclose(file.release()) == 0;
}
