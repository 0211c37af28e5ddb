#include "engine/script_command_words.h"

#include <limits>

#include "media/mov_base.h"
#include "platform/file_identity.h"
#include "words/script_keywords.h"
#include "words/script_numbers.h"

namespace {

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
    const auto width = ReadSize16(widthWord, "Invalid width: ", report);
    const auto height = ReadSize16(heightWord, "Invalid height: ", report);
    if (!width || !height)
        return std::nullopt;
    if (DibFrameBytes(*width, *height) == std::numeric_limits<std::uint32_t>::max()) {
        report.ReportWordError(("Invalid frame size: " + widthWord + " x " + heightWord).c_str());
        return std::nullopt;
    }
    return ScriptFrameSize{*width, *height};
}

bool TargetIsOneOfSources(const std::string& target, std::initializer_list<std::string> sources,
                          ScriptWordErrorReporter& report) {
    for (const std::string& source : sources) {
        if (SameFile(target, source)) {
            report.ReportWordError(
                ("Output " + target + " is the same file as input " + source).c_str());
            return true;
        }
    }
    return false;
}
