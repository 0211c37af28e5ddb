#pragma once
// What several script commands share: the frame size words of the raw frame
// sources, and the refusal of a target that is one of the command's own sources.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/script_run_context.h"
#include "platform/file_identity.h"
#include "words/script_keywords.h"

class CMovVideo;

struct ScriptFrameSize {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

// The width and height words of a raw frame source, read as atoi reads them (a
// word without leading digits gives 0, which the source then refuses). A value
// beyond 16 bits, or a frame whose byte count does not fit 32 bits, is reported
// with the word and gives nothing.
std::optional<ScriptFrameSize> ReadScriptFrameSize(const std::string& widthWord,
                                                   const std::string& heightWord,
                                                   ScriptWordErrorReporter& report);

// The files one statement reads, by identity (however each is spelt): its inputs,
// with every frame file of a numbered sequence, and the script that runs. An output
// that is one of them is refused before anything is opened for writing, so that no
// source is ever emptied. The inputs are looked up only once an output exists: a new
// output is none of them.
class StatementInputs {
public:
    explicit StatementInputs(const ScriptRunContext& run);

    // A file the statement reads; one that does not exist is nobody's output.
    void Add(const std::string& name);
    // Every file that holds a frame of video (its one file for single-file formats).
    void AddFrames(CMovVideo& video);
    // Every file of the numbered sequence that name names, as a reader counts them.
    void AddSequence(const std::string& name);

    // True, after a report, when output is one of the inputs.
    bool Refuse(const std::string& output, ScriptWordErrorReporter& report) const;
    // The same for every file that writer would write for frames frames.
    bool RefuseFrames(CMovVideo& writer, std::uint32_t frames,
                      ScriptWordErrorReporter& report) const;

private:
    // The identities of m_names, looked up at the first output that exists.
    const std::map<FileIdentity, std::string>& Files() const;

    std::vector<std::string> m_names;
    mutable std::map<FileIdentity, std::string> m_files; // with the name it was given by
    mutable std::size_t m_looked = 0;                    // m_names looked up so far
    std::optional<FileIdentity> m_script;
};
