/*
 * Reads frame sizes from script words and keeps a statement from overwriting what it reads. A
 * command collects its input names in StatementInputs, then asks it to refuse each output before
 * opening that output for writing. Files are compared by identity rather than by name, and the
 * identities of the inputs are looked up late and kept, since a new output needs none of them. For
 * numbered sequences, a directory listing first rules out the frame files that do not exist yet.
 */
#include "engine/script_command_words.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <unordered_set>

#include "media/mov_base.h"
#include "media/sequence_name.h"
#include "platform/dir_search.h"
#include "words/script_keywords.h"
#include "words/script_numbers.h"

namespace {

// Which of many files may exist, from one listing of each directory they are in: a
// sequence of new frame files would otherwise cost a failed lookup a frame before the
// job can start. A directory that cannot be listed, or is too large to list for so few
// names, leaves its names to be looked up one by one.
class MaybeExisting {
public:
    // The limit is four entries a name, but at least 4096: 100 names give 4096 and 2000 names give
    // 8000.
    explicit MaybeExisting(std::size_t names) : m_most(std::max<std::size_t>(4 * names, 4096)) {}

    // False means that a complete listing lacks the name; every doubtful case answers true, which
    // merely costs the caller an identity lookup.
    bool MayExist(const std::string& path) {
        const std::filesystem::path p(path);
        const std::string name = p.filename().string();
        if (name.empty() || name == "." || name == "..")
            return true;
        const std::string directory = p.parent_path().string();
        auto found = m_listed.find(directory);
        // A failed listing is stored too, as an empty optional, so a directory is tried once
        // however many names lie in it.
        if (found == m_listed.end())
            found = m_listed.emplace(directory, DirectoryNames(directory, m_most)).first;
        return !found->second || found->second->contains(name);
    }

private:
    std::size_t m_most;
    std::map<std::string, std::optional<std::unordered_set<std::string>>> m_listed;
};

// Shared by width and height, with the prefix telling them apart in the report. 65535 passes and
// 65536 is reported.
std::optional<std::uint16_t> ReadSize16(const std::string& word, const char* missPrefix,
                                        ScriptWordErrorReporter& report) {
    const auto n = ReadLeadingNumber(word);
    if (!n || n->value > std::numeric_limits<std::uint16_t>::max()) {
        report.ReportWordError((missPrefix + word).c_str());
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(n->value);
}

} // namespace

std::optional<ScriptFrameSize> ReadScriptFrameSize(const std::string& widthWord,
                                                   const std::string& heightWord,
                                                   ScriptWordErrorReporter& report) {
    // Both words are read before either result is tested, so two bad words give two reports.
    const auto width = ReadSize16(widthWord, "Invalid width: ", report);
    const auto height = ReadSize16(heightWord, "Invalid height: ", report);
    if (!width || !height)
        return std::nullopt;
    // The largest 32-bit value is DibFrameBytes' mark for a frame whose byte count does not fit.
    if (DibFrameBytes(*width, *height) == std::numeric_limits<std::uint32_t>::max()) {
        report.ReportWordError(("Invalid frame size: " + widthWord + " x " + heightWord).c_str());
        return std::nullopt;
    }
    return ScriptFrameSize{*width, *height};
}

StatementInputs::StatementInputs(const ScriptRunContext& run) : m_script(run.scriptFile) {}

// Empty names are dropped, so a command without sound can pass its empty XA name. Only a repeat of
// the last name is skipped here; other repeats meet in the identity map.
void StatementInputs::Add(const std::string& name) {
    if (!name.empty() && (m_names.empty() || m_names.back() != name))
        m_names.push_back(name);
}

// m_looked marks where the last call stopped, so names added since are still picked up and no name
// is looked up twice. When two names lead to one file, emplace keeps the first for the report.
const std::map<FileIdentity, std::string>& StatementInputs::Files() const {
    for (; m_looked < m_names.size(); ++m_looked)
        if (const auto id = IdentityOf(m_names[m_looked]))
            m_files.emplace(*id, m_names[m_looked]);
    return m_files;
}

void StatementInputs::AddFrames(CMovVideo& video) {
    Add(video.FileName());
    for (const std::string& file : FrameFiles(video, video.GetFrameCount()))
        Add(file);
}

// The name itself is added even when no frames are counted. With first 5 and frames 3, the files
// numbered 5, 6 and 7 follow.
void StatementInputs::AddSequence(const std::string& name) {
    Add(name);
    std::string prefix, extension, pattern, file;
    std::int32_t first = 0;
    std::uint32_t run = 0, frames = 0;
    ResolveSequence(name, prefix, extension, first, run, pattern, true, &frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        SequenceName(file, pattern, static_cast<long>(first) + i);
        Add(file);
    }
}

bool StatementInputs::Refuse(const std::string& output, ScriptWordErrorReporter& report) const {
    const auto id = IdentityOf(output);
    // An output without an identity has nothing to lose, and returning here spares the lookup of
    // all the inputs.
    if (!id)
        return false;
    if (m_script && *id == *m_script) {
        report.ReportWordError(("Output " + output + " is the running script").c_str());
        return true;
    }
    // Files() must run before the comparison with m_files.end() below; it fills and returns that
    // same map.
    const auto found = Files().find(*id);
    if (found == m_files.end())
        return false;
    report.ReportWordError(
        ("Output " + output + " is the same file as input " + found->second).c_str());
    return true;
}

// Stops at the first refused file, so a long sequence gives one report rather than one a frame.
bool StatementInputs::RefuseFrames(CMovVideo& writer, std::uint32_t frames,
                                   ScriptWordErrorReporter& report) const {
    const std::vector<std::string> files = FrameFiles(writer, frames);
    // Only a file that exists can be an input or the script.
    MaybeExisting existing(files.size());
    for (const std::string& file : files)
        if (existing.MayExist(file) && Refuse(file, report))
            return true;
    return false;
}
