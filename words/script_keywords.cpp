#include "words/script_keywords.h"

#include <cstring>
#include <string>

#include "platform/build_variant.h"
#include "platform/warning.h"

namespace {

void DefaultWordErrorReporter(const char* text) {
    DefaultWarningHandler(text);
}

ScriptWordErrorReporter g_reporter = DefaultWordErrorReporter;

template <class V, std::size_t N, class R>
bool Lookup(const ScriptKeywordRow<V> (&table)[N], const char* word, R* result,
            const char* missPrefix) {
    V value{};
    if (!LookupScriptKeyword<V>(table, word, &value, missPrefix))
        return false;
    *result = static_cast<R>(value);
    return true;
}

} // namespace

int CompareKeyword(const char* a, const char* b) {
    return std::strcmp(a ? a : "", b ? b : "");
}

template <class V>
bool LookupScriptKeyword(std::span<const ScriptKeywordRow<V>> table, const char* word, V* result,
                         const char* missPrefix) {
    if (!word)
        word = "";
    for (const auto& row : table) {
        if (CompareKeyword(row.word, word) == 0) {
            *result = row.value;
            return true;
        }
    }
    ReportScriptWordError((std::string(missPrefix) + word).c_str());
    return false;
}

template bool LookupScriptKeyword<int>(std::span<const ScriptKeyword>, const char*, int*,
                                       const char*);
template bool LookupScriptKeyword<double>(std::span<const ScriptKeywordRow<double>>, const char*,
                                          double*, const char*);
template bool LookupScriptKeyword<const char*>(std::span<const ScriptKeywordRow<const char*>>,
                                               const char*, const char**, const char*);

bool ParseCdromSpeed(std::uint32_t* result, const char* word) {
    return Lookup(CdromSpeedKeywords, word, result, "Undefined CD-ROM speed: ");
}

bool ParseFrameRate(double* result, const char* word) {
    return Lookup(FrameRateKeywords, word, result, "Undefined frame rate: ");
}

bool ParseXaFrequency(std::uint32_t* result, const char* word) {
    return Lookup(XaFrequencyKeywords, word, result, "Undefined frequency: ");
}

bool ParseAudioMode(std::uint32_t* result, const char* word) {
    return Lookup(AudioModeKeywords, word, result, "Undefined audio mode: ");
}

bool ParseChannelCount(std::uint16_t* result, const char* word) {
    return Lookup(ChannelCountKeywords, word, result, "Bad number of channels: ");
}

bool ParseFrameMode(std::uint32_t* result, const char* word) {
    return Lookup(FrameModeKeywords, word, result, "Unknown frame mode: ");
}

bool ParseLeapSector(std::uint32_t* result, const char* word) {
    return Lookup(BooleanKeywords, word, result, "Invalid value for leap sector: ");
}

bool ParseFormatName(const char** result, const char* word) {
    return Lookup(FormatNameKeywords, word, result, "Unknown format name: ");
}

bool ParseVer1Compatible(std::uint32_t* result, const char* word) {
    return Lookup(Ver1CompatibleKeywords, word, result, "Invalid value for ver1 compatible: ");
}

bool ParseBitsPerSample(std::uint16_t* result, const char* word) {
    return Lookup(BitsPerSampleKeywords, word, result, "Invalid bits per sample: ");
}

bool ParseSubHeaderFlag(std::uint32_t* result, const char* word) {
    return Lookup(BooleanKeywords, word, result, "Invalid value for subheader flag: ");
}

bool ParseFileType(std::uint32_t* result, const char* word) {
    // The older build has no file types: its channel word is the sub-header flag.
    if (CurrentBuild().packSubHeaderFlag)
        return ParseSubHeaderFlag(result, word);
    return Lookup(FileTypeKeywords, word, result, "Invalid value for file type: ");
}

bool ParseTermination(std::uint32_t* result, const char* word) {
    return Lookup(TerminationKeywords, word, result, "Invalid value for termination type: ");
}

bool ParseQBlock(std::uint32_t* result, const char* word) {
    return Lookup(QBlockKeywords, word, result, "Invalid block name(Y/C): ");
}

bool ParseYesNo(bool (*parser)(std::uint32_t*, const char*), bool* result, const char* word) {
    std::uint32_t value = 0;
    if (!parser(&value, word))
        return false;
    *result = value != 0;
    return true;
}

void SetScriptWordErrorReporter(ScriptWordErrorReporter reporter) {
    g_reporter = reporter ? reporter : DefaultWordErrorReporter;
}

ScriptWordErrorReporter GetScriptWordErrorReporter() {
    return g_reporter;
}

void ReportScriptWordError(const char* text) {
    g_reporter(text ? text : "");
}
