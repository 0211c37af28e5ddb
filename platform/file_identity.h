#pragma once
// Whether two names lead to one file (same device and inode, whatever the
// spelling): a target must never be created over one of its sources.

#include <cstdint>
#include <optional>
#include <string>

bool SameFile(const std::string& a, const std::string& b);

// The device and inode of a file, which every name of it shares.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};
// Nothing when path names no existing file.
std::optional<FileIdentity> IdentityOf(const std::string& path);
// The file open under a descriptor.
std::optional<FileIdentity> IdentityOfDescriptor(int fd);
