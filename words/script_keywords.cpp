/*
 * Turns single script words into values by looking them up in keyword tables. A parser names its
 * table and its refusal prefix; the local Lookup finds the row through LookupScriptKeyword and
 * converts the value to the caller's type. A word that matches no row is reported once, as the
 * prefix followed by the word, and the parser returns false with the caller's result untouched.
 * Where the report goes is up to the reporter passed in, and the default one hands it to the
 * warning handler.
 */
#include "words/script_keywords.h"

#include <cstring>
#include <string>

#include "platform/build_variant.h"
#include "platform/warning.h"

namespace {

class WarningRoadWordReporter : public ScriptWordErrorReporter {
public:
    void ReportWordError(const char* text) override { DefaultWarningHandler(text ? text : ""); }
};

// Joins the table's value type V to the caller's R, for example an int row to a 16-bit channel
// count. The cast checks no range, so a table value has to fit R. The call below names V because
// it cannot be deduced from an array where a span is expected.
template <class V, std::size_t N, class R>
bool Lookup(const ScriptKeywordRow<V> (&table)[N], const char* word, R* result,
            const char* missPrefix, ScriptWordErrorReporter& report) {
    V value{};
    if (!LookupScriptKeyword<V>(table, word, &value, missPrefix, report))
        return false;
    *result = static_cast<R>(value);
    return true;
}

} // namespace

ScriptWordErrorReporter& DefaultScriptWordErrorReporter() {
    // Made on the first call and kept for the rest of the run. It holds no data, so callers can
    // share the reference, and they do not own it.
    static WarningRoadWordReporter reporter;
    return reporter;
}

// Null counts as an empty word, so strcmp never gets a null pointer. Bytes are compared as they
// are, so x2 and X2 differ.
int CompareKeyword(const char* a, const char* b) {
    return std::strcmp(a ? a : "", b ? b : "");
}

// The first matching row wins, so a later row with the same word is never reached.
template <class V>
bool LookupScriptKeyword(std::span<const ScriptKeywordRow<V>> table, const char* word, V* result,
                         const char* missPrefix, ScriptWordErrorReporter& report) {
    // CompareKeyword copes with null by itself, but adding a null pointer to the std::string in
    // the report below is undefined.
    if (!word)
        word = "";
    for (const auto& row : table) {
        if (CompareKeyword(row.word, word) == 0) {
            *result = row.value;
            return true;
        }
    }
    // The joined text is gone after this statement, so a reporter that keeps it has to copy it.
    report.ReportWordError((std::string(missPrefix) + word).c_str());
    return false;
}

// The template's body is in this file, so other files can use just the value types instantiated
// here; a table with a new type needs its own line.
template bool LookupScriptKeyword<int>(std::span<const ScriptKeyword>, const char*, int*,
                                       const char*, ScriptWordErrorReporter&);
template bool LookupScriptKeyword<double>(std::span<const ScriptKeywordRow<double>>, const char*,
                                          double*, const char*, ScriptWordErrorReporter&);
template bool LookupScriptKeyword<const char*>(std::span<const ScriptKeywordRow<const char*>>,
                                               const char*, const char**, const char*,
                                               ScriptWordErrorReporter&);

// The value is a code and not the speed: x2 gives 1 and x1 gives 0.
bool ParseCdromSpeed(std::uint32_t* result, const char* word, ScriptWordErrorReporter& report) {
    return Lookup(CdromSpeedKeywords, word, result, "Undefined CD-ROM speed: ", report);
}

bool ParseFrameRate(double* result, const char* word, ScriptWordErrorReporter& report) {
    return Lookup(FrameRateKeywords, word, result, "Undefined frame rate: ", report);
}

bool ParseXaFrequency(std::uint32_t* result, const char* word, ScriptWordErrorReporter& report) {
    return Lookup(XaFrequencyKeywords, word, result, "Undefined frequency: ", report);
}

bool ParseAudioMode(std::uint32_t* result, const char* word, ScriptWordErrorReporter& report) {
    return Lookup(AudioModeKeywords, word, result, "Undefined audio mode: ", report);
}

bool ParseChannelCount(std::uint16_t* result, const char* word, ScriptWordErrorReporter& report) {
    return Lookup(ChannelCountKeywords, word, result, "Bad number of channels: ", report);
}

bool ParseFrameMode(std::uint32_t* result, const char* word, ScriptWordErrorReporter& report) {
    return Lookup(FrameModeKeywords, word, result, "Unknown frame mode: ", report);
}

bool ParseLeapSector(std::uint32_t* result, const char* word, ScriptWordErrorReporter& report) {
    return Lookup(BooleanKeywords, word, result, "Invalid value for leap sector: ", report);
}

// The result is the pointer stored in the table and not a copy, so the caller must not free it.
bool ParseFormatName(const char** result, const char* word, ScriptWordErrorReporter& report) {
    return Lookup(FormatNameKeywords, word, result, "Unknown format name: ", report);
}

// Has a table of its own because it does not take both truth words: FALSE gives 0, while TRUE is
// refused.
bool ParseVer1Compatible(std::uint32_t* result, const char* word, ScriptWordErrorReporter& report) {
    return Lookup(Ver1CompatibleKeywords, word, result,
                  "Invalid value for ver1 compatible: ", report);
}

bool ParseBitsPerSample(std::uint16_t* result, const char* word, ScriptWordErrorReporter& report) {
    return Lookup(BitsPerSampleKeywords, word, result, "Invalid bits per sample: ", report);
}

bool ParseSubHeaderFlag(std::uint32_t* result, const char* word, ScriptWordErrorReporter& report) {
    return Lookup(BooleanKeywords, word, result, "Invalid value for subheader flag: ", report);
}

// The build is read on each call, so it has to be chosen before scripts are parsed. With
// packSubHeaderFlag set, TRUE is a valid word here and a refusal speaks of the subheader flag.
bool ParseFileType(std::uint32_t* result, const char* word, ScriptWordErrorReporter& report) {
    // The older build has no file types: its channel word is the sub-header flag.
    if (CurrentBuild().packSubHeaderFlag)
        return ParseSubHeaderFlag(result, word, report);
    return Lookup(FileTypeKeywords, word, result, "Invalid value for file type: ", report);
}

bool ParseTermination(std::uint32_t* result, const char* word, ScriptWordErrorReporter& report) {
    return Lookup(TerminationKeywords, word, result,
                  "Invalid value for termination type: ", report);
}

bool ParseQBlock(std::uint32_t* result, const char* word, ScriptWordErrorReporter& report) {
    return Lookup(QBlockKeywords, word, result, "Invalid block name(Y/C): ", report);
}

// Works with any parser that yields a 32-bit value and takes everything but 0 as true. On a
// refusal the parser has already made the report, so nothing is added here and *result keeps its
// old value.
bool ParseYesNo(ScriptFlagParser parser, bool* result, const char* word,
                ScriptWordErrorReporter& report) {
    std::uint32_t value = 0;
    if (!parser(&value, word, report))
        return false;
    *result = value != 0;
    return true;
}
