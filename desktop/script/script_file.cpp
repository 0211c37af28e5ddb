/*
 * Saves a file by building its new contents in a temporary file beside it and renaming that over
 * the target, and also reads whole files into memory. Both save calls go through ReplaceFile and
 * differ only in the writer they hand it: one sends bytes already in memory, the other streams a
 * source file. A failed step leaves its reason in errno, which travels in the result to
 * FileSaveMessage and becomes text there.
 */
#include "desktop/script/script_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Owns a descriptor, with -1 meaning none, so that early returns close it.
struct FdCloser {
    int fd = -1;
    ~FdCloser() {
        if (fd >= 0)
            ::close(fd);
    }
};

// The file a save lands in: a link's target, so that the link stays a link.
std::string SaveTarget(const std::string& path) {
    char resolved[PATH_MAX];
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
        ::realpath(path.c_str(), resolved))
        return resolved;
    return path;
}

// "run.txt" gives ".", "/run.txt" gives "/" and "/a/run.txt" gives "/a".
std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take fewer bytes than it is offered; what it took is cut off the front and the
        // rest is offered again.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno, so EIO is put there to give the caller a
            // reason.
            if (n == 0)
                errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

mode_t NewFileMode() {
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives 0666
    // & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Writes the new contents into fd; false (errno set) when that failed.
using ContentWriter = std::function<bool(int fd)>;

FileSaveResult ReplaceFile(const std::string& path, const ContentWriter& write) {
    const std::string target = SaveTarget(path);
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so base is the whole name.
    const std::string base = target.substr(target.rfind('/') + 1);
    // rename cannot cross file systems, hence the target's own directory.
    std::string temp = DirectoryOf(target) + "/." + base + ".XXXXXX";
    FdCloser file{::mkstemp(temp.data())};
    if (file.fd < 0)
        return {FileSaveStatus::CannotCreate, errno};
    const auto fail = [&](FileSaveStatus status) {
        // Saved first, because unlink may overwrite errno.
        const int error = errno;
        ::unlink(temp.c_str());
        return FileSaveResult{status, error};
    };
    struct stat old {};
    // mkstemp gives access to the owner alone, so the mode has to be set explicitly.
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? old.st_mode & 07777 : NewFileMode();
    if (::fchmod(file.fd, mode) != 0 || !write(file.fd) || ::fsync(file.fd) != 0)
        return fail(FileSaveStatus::WriteFailed);
    const int fd = file.fd;
    // Given up before the close, so that FdCloser does not close the same number a second time.
    file.fd = -1;
    if (::close(fd) != 0)
        return fail(FileSaveStatus::WriteFailed);
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return fail(FileSaveStatus::RenameFailed);
    return {};
}

} // namespace

std::optional<std::string> ReadFileBytes(const std::string& path) {
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"),
                                                            &std::fclose);
    if (!file)
        return std::nullopt;
    std::string bytes;
    char chunk[1 << 14];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        bytes.append(chunk, got);
    // fread returns 0 both at the end and on an error; without this test a partly read file would
    // pass for a whole one.
    if (std::ferror(file.get()))
        return std::nullopt;
    return bytes;
}

FileSaveResult ReplaceFileBytes(const std::string& path, std::string_view bytes) {
    return ReplaceFile(path, [bytes](int fd) { return WriteAll(fd, bytes); });
}

FileSaveResult ReplaceFileWithCopy(const std::string& path, const std::string& source) {
    // The source is opened inside the writer, so failing to open or read it also ends as
    // WriteFailed, with the temporary file removed.
    return ReplaceFile(path, [&source](int fd) {
        FdCloser in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
        if (in.fd < 0)
            return false;
        std::vector<char> chunk(1 << 16);
        for (;;) {
            const ssize_t got = ::read(in.fd, chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return false;
            if (got == 0)
                return true;
            if (!WriteAll(fd, std::string_view(chunk.data(), static_cast<std::size_t>(got))))
                return false;
        }
    });
}

std::string FileSaveMessage(const std::string& path, const FileSaveResult& result) {
    return "Cannot save \"" + path + "\": " + std::strerror(result.error);
}
