#include "cdimage/output_file.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace quillon {

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    file_ = std::fopen(path_.c_str(), "wb");
    if (file_ != nullptr) {
        std::error_code error;
        removable_ = std::filesystem::is_regular_file(path_, error);
    }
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
