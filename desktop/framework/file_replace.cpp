#include "desktop/framework/file_replace.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool WriteAll(int fd, std::string_view bytes) {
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
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The file a save lands in: a link's target, so that the link stays a link.
std::string SaveTarget(const std::string& path) {
    struct stat info {};
    char resolved[PATH_MAX];
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
        ::realpath(path.c_str(), resolved))
        return resolved;
    return path;
}

// Writes the new contents into fd; false (errno set) when that failed.
using ContentWriter = std::function<bool(int fd)>;

bool ReplaceFile(const std::string& path, const ContentWriter& write) {
    const std::filesystem::path target(SaveTarget(path));
    const std::filesystem::path directory =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::string pattern = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return false;
    struct stat old {};
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();
    bool ok = write(fd) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(name.data(), target.c_str()) == 0)
        return true;
    const int failure = ok ? errno : savedErrno;
    ::unlink(name.data());
    errno = failure;
    return false;
}

} // namespace

bool WriteFileReplacing(const std::string& path, std::string_view bytes) {
    return ReplaceFile(path, [bytes](int fd) { return WriteAll(fd, bytes); });
}

bool CopyFileReplacing(const std::string& path, const std::string& source) {
    return ReplaceFile(path, [&source](int fd) {
        const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            return false;
        std::vector<char> chunk(1 << 16);
        bool ok = true;
        for (;;) {
            const ssize_t got = ::read(in, chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                ok = got == 0;
                break;
            }
            if (!WriteAll(fd, std::string_view(chunk.data(), static_cast<std::size_t>(got)))) {
                ok = false;
                break;
            }
        }
        const int error = errno;
        ::close(in);
        errno = error;
        return ok;
    });
}
