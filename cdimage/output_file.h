#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/target_file.h"

namespace quillon {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// The image being written. It takes its name only when it is closed successfully
// with Close, so that no partial image is ever left behind (nor one already there
// lost). A device, FIFO or other non-regular file named as output is refused at the
// open.
class OutputFile {
public:
    // Creates the file, still without its name; check IsOpen.
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool IsOpen() const { return file_.File() != nullptr; }
    std::FILE* Get() const { return file_.File(); }

    // Closes the file and gives it its name; false when the close failed (the file is
    // then discarded).
    bool Close();
    // Closes the file and drops it.
    void Discard();

private:
    StdioTargetFile file_;
};

} // namespace quillon
