#include "cdimage/output_file.h"

#include "platform/regular_file.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace quillon {

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    // Only a regular file, or a new one, is opened: nothing waits on a FIFO or writes
    // into a device, and so whatever was opened may be removed again.
    file_ = OpenRegularFile(path_, "wb");
    removable_ = file_ != nullptr;
}

OutputFile::~OutputFile() {
    if (file_ != nullptr) {
        Discard();
    }
}

bool OutputFile::Close() {
    if (file_ == nullptr) {
        return false;
    }
    std::FILE* file = std::exchange(file_, nullptr);
    if (std::fclose(file) != 0) {
        Discard();
        return false;
    }
    return true;
}

void OutputFile::Discard() {
    if (file_ != nullptr) {
        std::fclose(std::exchange(file_, nullptr));
    }
    if (removable_) {
        std::error_code error;
        std::filesystem::remove(path_, error);
        removable_ = false;
    }
}

} // namespace quillon
