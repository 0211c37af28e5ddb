/*
 * The temporary file is filled, given its permissions and flushed to disk before the rename, so
 * the target's name does not lead to a half-written file. When a step fails after its creation,
 * the temporary is unlinked.
 */
#include "desktop/framework/file_replace.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    // write may take fewer bytes than offered, so the rest is offered again until none is left.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The permissions a new file gets: 0666 less the process's mask.
mode_t NewFileMode() {
    // umask can be read only by setting it, so the old mask goes straight back; 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool WriteFileReplacing(const std::string& path, std::string_view bytes) {
    const std::filesystem::path target(path);
    // rename cannot cross file systems, hence the target's own directory.
    const std::filesystem::path directory =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::string pattern = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return false;
    struct stat old {};
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();
    bool ok = WriteAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const int savedErrno = errno;
    // close comes first in the expression so that the descriptor is released even after a failure.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(name.data(), path.c_str()) == 0)
        return true;
    const int failure = ok ? errno : savedErrno;
    ::unlink(name.data());
    errno = failure;
    return false;
}
