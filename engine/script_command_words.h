#pragma once
// What several script commands share: the frame size words of the raw frame
// sources, and the refusal of a target that is one of the command's own sources.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "words/script_keywords.h"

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

// True, after a report, when target names an existing file that is also one of
// the existing sources (the same file by identity, however it is spelt). Called
// before anything is opened for writing, so the source is never emptied.
bool TargetIsOneOfSources(const std::string& target, std::initializer_list<std::string> sources,
                          ScriptWordErrorReporter& report);
