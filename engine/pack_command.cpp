// Pack1ch to Pack32ch: the multi-channel packer driven by script words.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/conv_engine.h"
#include "engine/pack_channel.h"
#include "engine/script_command_words.h"
#include "engine/script_commands.h"
#include "platform/warning.h"
#include "words/script_keywords.h"
#include "words/script_numbers.h"

namespace {

// The four words of one channel.
constexpr std::size_t kChannelWords = 4;
constexpr std::size_t kFirstChannelWord = 3;
constexpr const char* kIdleChannel = "none";

struct ChannelWords {
    const std::string& file;
    const std::string& type; // the sub-header flag in the build that packs with one
    const std::string& termination;
    const std::string& length;
};

ChannelWords WordsOfChannel(ScriptWords words, std::size_t k) {
    const std::size_t at = kFirstChannelWord + kChannelWords * k;
    return {words[at], words[at + 1], words[at + 2], words[at + 3]};
}

// The channel's file type (or, in the build that packs with sub-header flags, the
// flag), its termination and its length; the first word refused ends the checks.
bool OpenChannel(ScriptWordErrorReporter& report, PackChannel& channel, const ChannelWords& w) {
    std::uint32_t type = 0;
    if (!ParseFileType(&type, w.type.c_str(), report))
        return false;
    std::uint32_t termination = 0;
    if (!ParseTermination(&termination, w.termination.c_str(), report))
        return false;
    const auto length = ReadLeadingNumber(w.length);
    if (!length || length->value > std::numeric_limits<std::uint16_t>::max()) {
        report.ReportWordError(("Invalid length: " + w.length).c_str());
        return false;
    }
    return channel.Open(w.file.c_str(), type, static_cast<PackTermination>(termination),
                        static_cast<std::uint16_t>(length->value));
}

} // namespace

bool RunPackCommand(ScriptRunContext& run, ScriptWords words, std::size_t channels) {
    ScriptWordErrorReporter& report = run.WordErrors();
    PackChannelSet records;
    const std::string& output = words[1];
    std::uint32_t subheader = 0;
    if (!ParseSubHeaderFlag(&subheader, words[2].c_str(), report))
        return false;

    // Opening the output empties it, so an output that is also an input is
    // refused before it is opened.
    StatementInputs inputs(run);
    for (std::size_t k = 0; k < channels; ++k) {
        const std::string& file = WordsOfChannel(words, k).file;
        if (file != kIdleChannel)
            inputs.Add(file);
    }
    if (inputs.Refuse(output, report))
        return false;

    PackOutputFile out;
    if (!out.Open(output))
        return false;
    // A channel that fails stops the pack; channels after it are not looked at.
    // Whatever happens from here, the output stays on disk, emptied or as far as
    // the pack got, once the inputs are closed.
    bool ok = true;
    for (std::size_t k = 0; k < channels && ok; ++k) {
        const ChannelWords w = WordsOfChannel(words, k);
        if (w.file != kIdleChannel)
            ok = OpenChannel(report, records[k], w);
    }
    if (ok)
        ok = run.engine.PackChannels(out.File(), records.Channels(),
                                     static_cast<std::uint16_t>(channels),
                                     subheader != 0) == JobStatus::Done;
    ClosePackChannelFiles(records.Channels());
    if (!out.Close() && ok) {
        ReportWarning(("Cannot write " + output).c_str());
        ok = false;
    }
    return ok;
}
