/*
 * Maps each command name and word count to the routine that runs it. DispatchScriptCommand
 * searches the table and calls the matching row with the whole statement. Related commands share
 * one family routine: small templates fix the source, target, sound mode or channel count at
 * compile time, which gives every row a plain function pointer of the same type. The routines
 * index their words without checking the length, so a row's count must agree with the highest
 * index its routine uses.
 */
#include "engine/script_commands.h"

#include "engine/script_command_routines.h"
#include "engine/script_executor.h"
#include "media/mov_base.h"

namespace {

using enum ScriptVideoSource;
using enum ScriptVideoTarget;

// Each instantiation is a separate function, so the three choices need no room in the table row or
// in the statement.
template <ScriptVideoSource S, ScriptVideoTarget T, std::uint32_t To>
bool Encode(ScriptRunContext& run, ScriptWords words) {
    return RunEncodeCommand(run, words, S, T, To);
}

template <ScriptVideoSource S> bool RawToAvi(ScriptRunContext& run, ScriptWords words) {
    return RunRawToAviCommand(run, words, S);
}

// The channel count comes from the row, not from a word of the statement.
template <std::size_t Channels> bool Pack(ScriptRunContext& run, ScriptWords words) {
    return RunPackCommand(run, words, Channels);
}

constexpr std::uint32_t kAv = CMovBase::ToModeWithSound;
constexpr std::uint32_t kV = CMovBase::ToModeNoSound;
constexpr std::uint32_t kC = CMovBase::ToLimit;

// A Pack statement: the name, the output, the sub-header flag and four words a channel.
constexpr std::size_t PackWords(std::size_t channels) {
    // One channel gives 3 + 4 = 7 words, and 32 channels give 3 + 128 = 131.
    return 3 + 4 * channels;
}

} // namespace

// Counts include the name, so SetDefaultQ with its one argument has 2. Among the encoders, the Yuv
// and Rgb rows take two words more than the matching Avi and Tim rows. A row added here needs
// kScriptCommandCount raised with it: too small a count does not compile, and too large a one
// leaves rows with a null name that the search would compare against.
const std::array<ScriptCommand, kScriptCommandCount> ScriptCommandTable{{
    {"MakeAv", 12, RunMakeAvCommand},
    {"MakeV", 9, RunMakeVCommand},
    {"Avi2strKovaAv", 10, Encode<Avi, Str, kAv>},
    {"Avi2strKovaV", 8, Encode<Avi, Str, kV>},
    {"Avi2strKovaC", 6, Encode<Avi, Str, kC>},
    {"Avi2bsAv", 10, Encode<Avi, Bs, kAv>},
    {"Avi2bsV", 8, Encode<Avi, Bs, kV>},
    {"Avi2bsC", 6, Encode<Avi, Bs, kC>},
    {"Yuv2strKovaAv", 12, Encode<Yuv, Str, kAv>},
    {"Yuv2strKovaV", 10, Encode<Yuv, Str, kV>},
    {"Yuv2strKovaC", 8, Encode<Yuv, Str, kC>},
    {"Yuv2bsAv", 12, Encode<Yuv, Bs, kAv>},
    {"Yuv2bsV", 10, Encode<Yuv, Bs, kV>},
    {"Yuv2bsC", 8, Encode<Yuv, Bs, kC>},
    {"Yuv2Avi", 6, RawToAvi<Yuv>},
    {"Rgb2strKovaAv", 12, Encode<Rgb, Str, kAv>},
    {"Rgb2strKovaV", 10, Encode<Rgb, Str, kV>},
    {"Rgb2strKovaC", 8, Encode<Rgb, Str, kC>},
    {"Rgb2bsAv", 12, Encode<Rgb, Bs, kAv>},
    {"Rgb2bsV", 10, Encode<Rgb, Bs, kV>},
    {"Rgb2bsC", 8, Encode<Rgb, Bs, kC>},
    {"Rgb2Avi", 6, RawToAvi<Rgb>},
    {"Tim2strKovaAv", 10, Encode<Tim, Str, kAv>},
    {"Tim2strKovaV", 8, Encode<Tim, Str, kV>},
    {"Tim2strKovaC", 6, Encode<Tim, Str, kC>},
    {"Tim2bsAv", 10, Encode<Tim, Bs, kAv>},
    {"Tim2bsV", 8, Encode<Tim, Bs, kV>},
    {"Tim2bsC", 6, Encode<Tim, Bs, kC>},
    {"Wav2xa", 5, RunWav2xaCommand},
    {"Pcm2xa", 8, RunPcm2xaCommand},
    {"Pack1ch", PackWords(1), Pack<1>},
    {"Pack2ch", PackWords(2), Pack<2>},
    {"Pack4ch", PackWords(4), Pack<4>},
    {"Pack8ch", PackWords(8), Pack<8>},
    {"Pack16ch", PackWords(16), Pack<16>},
    {"Pack32ch", PackWords(32), Pack<32>},
    {"SetQ", 66, RunSetQCommand},
    {"SetDefaultQ", 2, RunSetDefaultQCommand},
}};

// An empty statement fails without a report.
bool DispatchScriptCommand(ScriptRunContext& run, ScriptWords words) {
    if (words.empty())
        return false;
    for (const ScriptCommand& command : ScriptCommandTable) {
        // Name and count must both match, and case matters. SetQ with 65 words therefore runs no
        // routine and ends in the unknown function report.
        if (words[0] == command.name && words.size() == command.words)
            return command.run(run, words);
    }
    ReportUnknownScriptCommand(run, words);
    return false;
}
