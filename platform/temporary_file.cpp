#include "platform/temporary_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_removal.h"

TemporaryFile::TemporaryFile(const std::string& directory, const std::string& stem,
                             const std::string& extension) {
    const int unnamed = CreateUnnamedFile(directory);
    if (unnamed >= 0) {
        // Only of use while the descriptor can be opened again by its name.
        struct stat st {};
        if (::stat(UnnamedFilePath(unnamed).c_str(), &st) == 0) {
            m_fd = unnamed;
            m_path = UnnamedFilePath(unnamed);
            return;
        }
        ::close(unnamed);
    }
    // No signal between creating the file and recording its name: it would be left.
    const SignalsHeldOff held;
    std::string path;
    const int fd = CreateUniqueFile(directory + stem + "-",
                                    extension.empty() ? std::string() : "." + extension, path);
    if (fd < 0)
        return;
    ::close(fd);
    m_path = path;
    m_slot = RemoveOnSignal(m_path);
}

TemporaryFile::~TemporaryFile() {
    Remove();
}

void TemporaryFile::Remove() {
    if (m_path.empty())
        return;
    if (m_fd >= 0) {
        ::close(m_fd);
    } else {
        ::unlink(m_path.c_str());
        KeepOnSignal(m_slot);
    }
    m_fd = m_slot = -1;
    m_path.clear();
}
