#pragma once
// The vocabulary of script argument words: the keyword tables, the parsers that
// turn a word into a setting, and the messages for words they do not accept.
// Words are compared exactly and case-sensitively. A word that is not accepted is
// reported with the whole word through the reporter given and the parser returns
// false, leaving its result unwritten.

#include <cstdint>
#include <span>

template <class V> struct ScriptKeywordRow {
    const char* word;
    V value;
};
using ScriptKeyword = ScriptKeywordRow<int>;

// Where a word that is not accepted is reported: a script run hands its own
// reporter to the parsers, so the text names the statement; outside a run the
// default shows the text through DefaultWarningHandler as it is.
class ScriptWordErrorReporter {
public:
    virtual ~ScriptWordErrorReporter() = default;
    virtual void ReportWordError(const char* text) = 0;
};
ScriptWordErrorReporter& DefaultScriptWordErrorReporter();

// 0 when the two texts are equal byte for byte, nonzero otherwise.
int CompareKeyword(const char* a, const char* b);

inline constexpr ScriptKeyword CdromSpeedKeywords[] = {{"x1", 0}, {"x2", 1}};
// Each value is the double nearest the decimal shown: the stream mode's frame-rate
// table compares with these same doubles. 12 fps has no word.
inline constexpr ScriptKeywordRow<double> FrameRateKeywords[] = {
    {"10fps", 10.0},   {"10.0fps", 10.0}, {"12.5fps", 12.5}, {"15fps", 15.0},
    {"15.0fps", 15.0}, {"16.7fps", 16.7}, {"20fps", 20.0},   {"20.0fps", 20.0},
    {"25fps", 25.0},   {"25.0fps", 25.0}, {"30fps", 30.0},   {"30.0fps", 30.0},
};
inline constexpr ScriptKeyword XaFrequencyKeywords[] = {{"37.8KHz", 1}, {"18.9KHz", 0}};
inline constexpr ScriptKeyword AudioModeKeywords[] = {{"Stereo", 1}, {"Mono", 0}};
inline constexpr ScriptKeyword ChannelCountKeywords[] = {{"1", 1}, {"2", 2}, {"4", 4}};
inline constexpr ScriptKeyword FrameModeKeywords[] = {{"FixedFrameSize", 1},
                                                      {"VariableFrameSize", 0}};
// Leap-sector and sub-header flags; each use has its own message.
inline constexpr ScriptKeyword BooleanKeywords[] = {{"TRUE", 1}, {"FALSE", 0}};
// The interleaver's second leap variant, which scripts can only switch off.
inline constexpr ScriptKeyword Ver1CompatibleKeywords[] = {{"FALSE", 0}};
// Format names of an already-encoded video source, as the format table names them.
inline constexpr ScriptKeywordRow<const char*> FormatNameKeywords[] = {{"strKOVA", "str (KOVA)"},
                                                                       {"bs", "bs"}};
inline constexpr ScriptKeyword BitsPerSampleKeywords[] = {{"16bit", 16}};
// Pack channel file type: 0 subheader file, 1 STR video without sound, 2 data file.
// The older build packs with a TRUE/FALSE sub-header flag instead and has no such
// table.
inline constexpr ScriptKeyword FileTypeKeywords[] = {{"0", 0}, {"1", 1}, {"2", 2}};
// Pack channel termination: 0 no data, 1 video sector, 2 null sector.
inline constexpr ScriptKeyword TerminationKeywords[] = {{"0", 0}, {"1", 1}, {"2", 2}};
// Which Q matrix: 1 luma, 0 chroma.
inline constexpr ScriptKeyword QBlockKeywords[] = {{"Y", 1}, {"C", 0}};

// The first row whose word equals word gives the value; a miss reports
// "<miss prefix><word>" and fails.
template <class V>
bool LookupScriptKeyword(std::span<const ScriptKeywordRow<V>> table, const char* word, V* result,
                         const char* missPrefix, ScriptWordErrorReporter& report);

// Parsers of the writers' and commands' argument words.
bool ParseCdromSpeed(std::uint32_t* result, const char* word, ScriptWordErrorReporter& report);
bool ParseFrameRate(double* result, const char* word, ScriptWordErrorReporter& report);
bool ParseXaFrequency(std::uint32_t* result, const char* word, ScriptWordErrorReporter& report);
bool ParseAudioMode(std::uint32_t* result, const char* word, ScriptWordErrorReporter& report);
bool ParseChannelCount(std::uint16_t* result, const char* word, ScriptWordErrorReporter& report);
bool ParseFrameMode(std::uint32_t* result, const char* word, ScriptWordErrorReporter& report);
bool ParseLeapSector(std::uint32_t* result, const char* word, ScriptWordErrorReporter& report);

// Look-ups that the script commands make themselves.
bool ParseFormatName(const char** result, const char* word, ScriptWordErrorReporter& report);
bool ParseVer1Compatible(std::uint32_t* result, const char* word, ScriptWordErrorReporter& report);
bool ParseBitsPerSample(std::uint16_t* result, const char* word, ScriptWordErrorReporter& report);
bool ParseSubHeaderFlag(std::uint32_t* result, const char* word, ScriptWordErrorReporter& report);
// In the build whose Pack channels carry a sub-header flag, the flag (there is no
// file-type table there).
bool ParseFileType(std::uint32_t* result, const char* word, ScriptWordErrorReporter& report);
bool ParseTermination(std::uint32_t* result, const char* word, ScriptWordErrorReporter& report);
bool ParseQBlock(std::uint32_t* result, const char* word, ScriptWordErrorReporter& report);

// A yes/no setting read through one of the parsers above that give 1 or 0.
using ScriptFlagParser = bool (*)(std::uint32_t*, const char*, ScriptWordErrorReporter&);
bool ParseYesNo(ScriptFlagParser parser, bool* result, const char* word,
                ScriptWordErrorReporter& report);
