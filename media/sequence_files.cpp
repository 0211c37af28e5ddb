#include "media/sequence_files.h"

#include "media/sequence_name.h"
#include "platform/regular_file.h"
#include "platform/warning.h"

bool SequenceFiles::Open(const std::string& name, bool reading, std::uint32_t& count) {
    count = 0;
    if (reading) {
        // A FIFO, directory or device named as a frame is no frame file.
        if (!IsRegularFile(name)) {
            ReportWarning(("Cannot open " + name + "\n").c_str());
            return false;
        }
    }
    // A hole in the run is a lost frame, not the end: the frames behind it count,
    // so that reading the missing one fails the job instead of cutting it short.
    std::uint32_t run = 0;
    ResolveSequence(name, prefix, extension, first, run, pattern, reading, &count);
    return true;
}

std::string SequenceFiles::FrameName(std::int32_t index) const {
    std::string name;
    SequenceName(name, pattern, static_cast<long>(first) + index);
    return name;
}
