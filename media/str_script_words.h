#pragma once
// Argument words of the script-built STR and BS writers.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "media/stream_settings.h"
#include "words/script_keywords.h"

// Word i, or the empty word when the statement has fewer: its parser then reports
// it like any other word it does not accept.
inline const char* ScriptWordAt(std::span<const std::string> words, std::size_t i) {
    return i < words.size() ? words[i].c_str() : "";
}

// The STR writer reads its words first to last, the BS writer last to first; each
// bad word is reported in that order.
enum class ScriptWordOrder { FirstToLast, LastToFirst };

// Reads the words after the file name as the CMovBase::To value (0, 1 or 2) says:
//   0: speed, frame rate, channels, version, leap, XA frequency, audio mode
//   1: speed, frame rate, channels, version, leap
//   2: limit size, frame mode, version
// Every parser runs and reports its own bad word to report; a field whose word is refused or
// not read keeps its value. Sound and mode control follow from To alone. True
// when every word was accepted.
bool ReadKovaWriterWords(std::uint32_t to, std::span<const std::string> words,
                         ScriptWordOrder order, KovaWriterSettings& settings,
                         ScriptWordErrorReporter& report);
