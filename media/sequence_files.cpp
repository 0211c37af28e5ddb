#include "media/sequence_files.h"

#include <sys/stat.h>

#include "media/sequence_name.h"
#include "platform/warning.h"

bool SequenceFiles::Open(const std::string& name, bool reading, std::uint32_t& count) {
    count = 0;
    if (reading) {
        struct stat st {};
        if (::stat(name.c_str(), &st) != 0) {
            ReportWarning(("Cannot open " + name + "\n").c_str());
            return false;
        }
    }
    ResolveSequence(name, prefix, extension, first, count, pattern, reading);
    return true;
}

std::string SequenceFiles::FrameName(std::int32_t index) const {
    std::string name;
    SequenceName(name, pattern, static_cast<long>(first) + index);
    return name;
}
