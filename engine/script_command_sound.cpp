// Wav2xa and Pcm2xa: sound files encoded into XA.
#include <cstdint>
#include <memory>

#include "codec/xa_format.h"
#include "engine/conv_engine.h"
#include "engine/script_command_routines.h"
#include "engine/script_command_words.h"
#include "media/pcm_reader.h"
#include "media/wav_reader.h"
#include "media/xa_format.h"
#include "platform/mmio.h"
#include "words/script_keywords.h"
#include "words/script_numbers.h"

namespace {

// Both fields are flags, tested against zero when the target is built.
struct XaWords {
    std::uint32_t high = 0;
    std::uint32_t stereo = 0;
};

// The XA frequency and audio mode, one group: both are looked at.
bool ReadXaWords(ScriptWordErrorReporter& report, XaWords& xa, const std::string& frequency,
                 const std::string& mode) {
    // Each result goes into its own variable; joining the two calls with && would skip the mode
    // word after a bad frequency word, and its error would go unreported.
    const bool frequencyOk = ParseXaFrequency(&xa.high, frequency.c_str(), report);
    const bool modeOk = ParseAudioMode(&xa.stereo, mode.c_str(), report);
    return frequencyOk && modeOk;
}

// The target is a local here and the reader belongs to the caller, so the target is destroyed
// before its source. Only a loop that ends as Done counts as success.
bool EncodeToXa(CConvEngine& engine, CMovBase& reader, const std::string& output,
                const XaWords& xa) {
    // MMIO_CREATE makes this the point where the output is opened for writing, so the callers must
    // have compared it with the input before they get here.
    CXaFormat target(output.c_str(), XaRateHz(xa.high != 0), xa.stereo ? 2 : 1, kXaPcmBits,
                     MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    return engine.SoundLoop(reader, target) == JobStatus::Done;
}

// True, after a report, when output is the input or the script that runs.
bool OutputIsInput(ScriptRunContext& run, const std::string& output, const std::string& input) {
    StatementInputs inputs(run);
    inputs.Add(input);
    return inputs.Refuse(output, run.WordErrors());
}

} // namespace

// The output is compared with the input before anything else, and the XA words are checked before
// EncodeToXa creates the target, so a bad word leaves an existing output file as it was.
bool RunWav2xaCommand(ScriptRunContext& run, ScriptWords words) {
    const std::string& output = words[2];
    if (OutputIsInput(run, output, words[1]))
        return false;
    CWavReader reader(words[1].c_str(), MMIO_ALLOCBUF);
    XaWords xa;
    if (!ReadXaWords(run.WordErrors(), xa, words[3], words[4]))
        return false;
    return EncodeToXa(run.engine, reader, output, xa);
}

// Words 2 to 4 describe the source samples, word 5 is the output, and words 6 and 7 choose the XA
// form, which may differ from the source in rate and channels.
bool RunPcm2xaCommand(ScriptRunContext& run, ScriptWords words) {
    const std::string& output = words[5];
    if (OutputIsInput(run, output, words[1]))
        return false;
    std::uint16_t bits = 0;
    std::uint32_t rate = 0;
    std::uint32_t stereo = 0;
    ScriptWordErrorReporter& report = run.WordErrors();
    // All three words are parsed before any result is tested, so that one run of the script
    // reports every bad one.
    const bool bitsOk = ParseBitsPerSample(&bits, words[2].c_str(), report);
    const bool rateOk = ParsePcmFrequency(&rate, words[3].c_str(), report);
    const bool modeOk = ParseAudioMode(&stereo, words[4].c_str(), report);
    if (!bitsOk || !rateOk || !modeOk)
        return false;
    // The rate, channel count and sample size come from the statement's words, so they must have
    // been accepted before the reader is built.
    CPcmReader reader(words[1].c_str(), rate, stereo ? 2 : 1, bits, MMIO_ALLOCBUF);
    XaWords xa;
    if (!ReadXaWords(report, xa, words[6], words[7]))
        return false;
    return EncodeToXa(run.engine, reader, output, xa);
}
