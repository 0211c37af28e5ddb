#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace quillon {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// The image being written. Unless it is closed successfully with Close, it is
// removed again, so that no partial image is left behind. A device, FIFO or other
// non-regular file named as output is refused at the open.
class OutputFile {
public:
    // Creates (or truncates) the file; check IsOpen.
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    std::FILE* Get() const { return file_; }

    // Closes the file and keeps it; false when the close failed (the file is then
    // discarded).
    bool Close();
    // Closes the file and removes it.
    void Discard();

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    bool removable_ = false;
};

} // namespace quillon
