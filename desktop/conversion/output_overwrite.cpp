/*
 * Compares files by device and inode, so two spellings or links of one file count as the same. The
 * two names are compared first; if either format is a sequence, both sides are expanded to lists
 * of files, the input's ids go into a map and the output's files are looked up in it.
 */
#include "desktop/conversion/output_overwrite.h"

#include <sys/stat.h>

#include <map>
#include <utility>
#include <vector>

#include "media/format_table.h"
#include "media/sequence_name.h"
#include "platform/file_identity.h"
#include "platform/warning.h"

namespace {

using FileId = std::pair<dev_t, ino_t>;

bool IsSequenceFormat(const std::string& format) {
    return format == kFormatRgb || format == kFormatYuv || format == kFormatTim ||
           format == kFormatBs;
}

// The files that frames 0 to frames - 1 of a sequence name lie in.
std::vector<std::string> FrameFiles(const std::string& name, std::uint32_t frames) {
    std::string prefix, extension, pattern;
    std::int32_t first = 0;
    std::uint32_t count = 0;
    // Only the pattern and the first number are used; the length comes from frames, not count.
    // With first at 5 and frames at 3 the files are numbers 5, 6 and 7.
    ResolveSequence(name, prefix, extension, first, count, pattern, false);
    std::vector<std::string> files;
    files.reserve(frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        std::string file;
        SequenceName(file, pattern, static_cast<long>(first) + static_cast<long>(i));
        files.push_back(std::move(file));
    }
    return files;
}

bool IdOf(const std::string& file, FileId& id) {
    // stat follows symbolic links, so a link yields the id of its target.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

bool Refuse(const std::string& output, const std::string& input) {
    // The result is true whatever happens here, so the caller can return it as its own answer.
    ReportWarning(("Output " + output + " is the same file as input " + input).c_str());
    return true;
}

} // namespace

bool OutputOverwritesInput(const std::string& inName, const std::string& inFormat,
                           std::uint32_t frames, const std::string& outName,
                           const std::string& outFormat) {
    if (SameFile(outName, inName))
        return Refuse(outName, inName);
    if (!IsSequenceFormat(inFormat) && !IsSequenceFormat(outFormat))
        return false;

    const std::vector<std::string> inFiles =
        IsSequenceFormat(inFormat) ? FrameFiles(inName, frames) : std::vector{inName};
    // The values point into inFiles, which must stay unchanged until the lookups below are done.
    std::map<FileId, const std::string*> inIds;
    for (const std::string& file : inFiles) {
        FileId id;
        if (IdOf(file, id))
            inIds.emplace(id, &file);
    }
    const std::vector<std::string> outFiles =
        IsSequenceFormat(outFormat) ? FrameFiles(outName, frames) : std::vector{outName};
    for (const std::string& file : outFiles) {
        FileId id;
        // An output file that does not exist yet cannot be one of the inputs.
        if (!IdOf(file, id))
            continue;
        if (const auto hit = inIds.find(id); hit != inIds.end())
            return Refuse(file, *hit->second);
    }
    return false;
}
