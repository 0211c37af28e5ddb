#include "platform/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// fd, opened with O_NONBLOCK so that no FIFO could hold the open up, when it is a
// regular file (on which O_NONBLOCK changes nothing, so it may stay); else closed,
// and -1 with EINVAL. size, when given, receives the size the same look found.
int KeepIfRegular(int fd, std::int64_t* size) {
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    if (size)
        *size = st.st_size;
    return fd;
}

} // namespace

int OpenRegularFileForReading(const std::string& path, std::int64_t* size) {
    return KeepIfRegular(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC), size);
}

int OpenRegularFileForWriting(const std::string& path, int flags, std::int64_t* size) {
    const int access = (flags & O_RDWR) ? O_RDWR : O_WRONLY;
    // Emptied only once it is known to be a regular file.
    const int fd = ::open(path.c_str(),
                          access | (flags & (O_APPEND | O_CREAT)) | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == ENXIO || errno == EISDIR) // a FIFO nobody reads, a device without a driver
            errno = EINVAL;
        return -1;
    }
    const int kept = KeepIfRegular(fd, size);
    if (kept >= 0 && (flags & O_TRUNC)) {
        if (::ftruncate(kept, 0) != 0) {
            const int why = errno;
            ::close(kept);
            errno = why;
            return -1;
        }
        if (size)
            *size = 0;
    }
    return kept;
}

std::FILE* OpenRegularFile(const std::string& path, const char* mode) {
    int fd = -1;
    if (mode[0] == 'r')
        fd = OpenRegularFileForReading(path);
    else if (mode[0] == 'w' || mode[0] == 'a')
        fd = OpenRegularFileForWriting(path, O_CREAT | (mode[0] == 'w' ? O_TRUNC : O_APPEND) |
                                                 (std::strchr(mode, '+') ? O_RDWR : 0));
    else
        errno = EINVAL;
    if (fd < 0)
        return nullptr;
    std::FILE* f = ::fdopen(fd, mode);
    if (!f)
        ::close(fd);
    return f;
}

bool CanBeOutput(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    if (S_ISREG(st.st_mode))
        return true;
    errno = EINVAL;
    return false;
}

std::string WhyUnreadable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return "it is missing";
    if (!S_ISREG(st.st_mode))
        return "it is not a regular file";
    const int fd = OpenRegularFileForReading(path);
    if (fd < 0)
        return "it cannot be read";
    ::close(fd);
    return st.st_size == 0 ? "it is empty" : "";
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
