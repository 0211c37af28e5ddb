/*
 * Turns the words of a script statement into writer settings. A list of small parser calls is
 * built for the given CMovBase::To value, one per word, put into the caller's reading order and
 * then run to the end. The calls hold references to locals and arguments, so they must not outlive
 * the function.
 */
#include "media/str_script_words.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "media/mov_base.h"
#include "words/script_numbers.h"

bool ReadKovaWriterWords(std::uint32_t to, std::span<const std::string> words,
                         ScriptWordOrder order, KovaWriterSettings& settings,
                         ScriptWordErrorReporter& report) {
    StreamSettings& stream = settings.stream;
    const auto word = [words](std::size_t i) { return ScriptWordAt(words, i); };
    std::vector<std::function<bool()>> reads;
    if (to == CMovBase::ToLimit) {
        reads = {
            [&] { return ParseLimitSize(&settings.limit, word(1), report); },
            [&] { return ParseYesNo(ParseFrameMode, &settings.fixedSize, word(2), report); },
            [&] { return ParseKovaVersion(&settings.version, word(3), report); },
        };
    } else {
        reads = {
            [&] { return ParseYesNo(ParseCdromSpeed, &stream.doubleSpeed, word(1), report); },
            [&] { return ParseFrameRate(&stream.fps, word(2), report); },
            [&] { return ParseChannelCount(&stream.channels, word(3), report); },
            [&] { return ParseKovaVersion(&settings.version, word(4), report); },
            [&] { return ParseYesNo(ParseLeapSector, &stream.leap, word(5), report); },
        };
        if (to == CMovBase::ToModeWithSound) {
            // Without sound these two words are not parsed, and is37_8kHz and stereo keep what the
            // caller set.
            reads.emplace_back(
                [&] { return ParseYesNo(ParseXaFrequency, &stream.is37_8kHz, word(6), report); });
            reads.emplace_back(
                [&] { return ParseYesNo(ParseAudioMode, &stream.stereo, word(7), report); });
        }
    }
    if (order == ScriptWordOrder::LastToFirst)
        std::ranges::reverse(reads);
    bool ok = true;
    // read() stands left of ok so that a refused word cannot short-circuit the parsers after it.
    for (const auto& read : reads)
        ok = read() && ok;
    stream.audio = to == CMovBase::ToModeWithSound;
    settings.modeControlled = to != CMovBase::ToLimit;
    return ok;
}
