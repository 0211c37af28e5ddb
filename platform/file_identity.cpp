/*
 * Tells whether paths or descriptors refer to one file by comparing what the file system reports,
 * not the spelling of names. Links are followed.
 */
#include "platform/file_identity.h"

#include <filesystem>
#include <sys/stat.h>

namespace {
FileIdentity IdentityOfStat(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}
} // namespace

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    // The error_code overload does not throw on a missing file; any error counts as not the same.
    return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, error) && !error;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return IdentityOfStat(st);
}

std::optional<FileIdentity> IdentityOfDescriptor(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return IdentityOfStat(st);
}
