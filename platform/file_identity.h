#pragma once
// Whether two names lead to one file (same device and inode, whatever the
// spelling): a target must never be created over one of its sources.

#include <string>

bool SameFile(const std::string& a, const std::string& b);
