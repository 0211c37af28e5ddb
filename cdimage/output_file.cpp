#include "cdimage/output_file.h"

#include <cstdio>

namespace quillon {

OutputFile::OutputFile(std::string path) {
    file_.Create(path);
}

OutputFile::~OutputFile() {
    Discard();
}

bool OutputFile::Close() {
    if (!IsOpen()) {
        return false;
    }
    // Every byte reaches the file before it is named; a partial image never is.
    if (std::fflush(file_.File()) != 0 || std::ferror(file_.File()) != 0) {
        Discard();
        return false;
    }
    return file_.Commit();
}

void OutputFile::Discard() {
    file_.Discard();
}

} // namespace quillon
