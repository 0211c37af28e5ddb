/*
 * Lists directories with opendir and readdir, in whatever order the system returns entries, and
 * tests whether a file opens. A unique_ptr closes each directory on every return path.
 */
#include "platform/dir_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/regular_file.h"

namespace {
struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

bool IsDirectory(int dirFd, const dirent& entry) {
    // The entry type usually settles it without a system call; only links and file systems that
    // report no type need fstatat.
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK)
        return entry.d_type == DT_DIR;
    struct stat st {};
    // A link counts as what it points to; a dangling one as no directory.
    return ::fstatat(dirFd, entry.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

bool FindFiles(const std::string& directory, std::string_view head, std::string_view tail,
               std::vector<std::string>& names) {
    DIR* raw = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!raw)
        return false;
    const std::unique_ptr<DIR, DirCloser> dir(raw);
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        // The length test keeps head and tail from overlapping: head "ab" and tail "bc" must not
        // match "abc".
        if (name.size() < head.size() + tail.size() || !name.starts_with(head) ||
            !name.ends_with(tail))
            continue;
        // Checked after the name, so entries that do not match never cost a stat.
        if (IsDirectory(::dirfd(dir.get()), *entry))
            continue;
        names.emplace_back(name);
    }
    return true;
}

bool CanOpenForReading(const std::string& path) {
    const int fd = OpenRegularFileForReading(path);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::optional<std::unordered_set<std::string>> DirectoryNames(const std::string& directory,
                                                              std::size_t most) {
    DIR* raw = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!raw)
        return std::nullopt;
    const std::unique_ptr<DIR, DirCloser> dir(raw);
    std::unordered_set<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        // Gives up on the first entry beyond the limit. The dot entries readdir returns count too.
        if (names.size() >= most)
            return std::nullopt;
        names.emplace(entry->d_name);
    }
    return names;
}
