/*
 * Runs small modal prompts and turns the typed texts into numbers. Each DoModal builds its fields
 * from the current values and hands RunPrompt a function that parses them; RunPrompt asks again
 * until that function accepts or the prompt is cancelled. Width and height live in the shared
 * media settings and so outlast their dialog object, while the sound values and the frame rate
 * belong to theirs.
 */
#include "media/prompts.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <functional>
#include <optional>
#include <string_view>

#include "media/media_settings.h"
#include "platform/number_text.h"

namespace {

constexpr const char* kNotAnInteger = "Please enter an integer.";
constexpr const char* kNotANumber = "Please enter a number.";
constexpr const char* kNotAChannelChoice = "Please choose Stereo or mono.";

// Asks until take accepts the fields (IDOK) or the prompt is cancelled (IDCANCEL);
// take gives null when it took them, else the text of the refusal.
int RunPrompt(WindowHandle parent, const char* caption, std::vector<PromptField>& fields,
              const std::function<const char*(std::vector<PromptField>&)>& take) {
    // The same vector goes into every round, so a refused prompt is asked again with the texts it
    // last held, not the starting values.
    while (Ui().Prompt(caption, fields)) {
        const char* refusal = take(fields);
        if (!refusal)
            return IDOK;
        Ui().MessageBox(parent, refusal, caption, MB_OK | MB_ICONEXCLAMATION);
    }
    return IDCANCEL;
}

// Shortest text that reads back as the same number, in the C locale.
std::string FormatNumber(double value) {
    // The shortest form of a double needs at most 24 characters, so 32 are enough; 37.8 gives
    // "37.8".
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string("0");
}

bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    // The casts matter because tolower is undefined for negative char values other than EOF.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
} // namespace

bool ParseDialogInt(const std::string& text, std::int32_t& value) {
    // Between blanks, with one sign.
    std::string_view number = TrimBlanks(text);
    if (number.starts_with('+')) {
        number.remove_prefix(1);
        // Without this test "+-5" would lose its plus and be read as -5.
        if (number.starts_with('-'))
            return false;
    }
    const std::optional<long long> v = ParseWholeInteger(number);
    // The range is checked in the wide type before narrowing; value is written only on success.
    if (!v || *v < INT32_MIN || *v > INT32_MAX)
        return false;
    value = static_cast<std::int32_t>(*v);
    return true;
}

int CWidthHeightDlg::DoModal() {
    CMediaSettings& s = MediaSettings();
    std::vector<PromptField> fields{{"Width", std::to_string(s.m_raw_width)},
                                    {"Height", std::to_string(s.m_raw_height)}};
    // The integer exchange takes the fields in order and stops at the first that is
    // not an integer.
    return RunPrompt(m_parent, "Width & Height", fields, [&s](std::vector<PromptField>& f) {
        std::int32_t value;
        if (!ParseDialogInt(f[0].value, value))
            return kNotAnInteger;
        // Stored before the height is looked at, so a bad height does not undo a new width.
        s.m_raw_width = value;
        if (!ParseDialogInt(f[1].value, value))
            return kNotAnInteger;
        s.m_raw_height = value;
        // The cast gives this return the same type as the others, which the lambda's deduced
        // return type requires.
        return static_cast<const char*>(nullptr);
    });
}

int CWidthHeightDlg::GetWidth() const {
    return MediaSettings().m_raw_width;
}
int CWidthHeightDlg::GetHeight() const {
    return MediaSettings().m_raw_height;
}

int CPcmDlg::DoModal() {
    std::vector<PromptField> fields;
    DoDataExchange(fields, false);
    return RunPrompt(m_parent, kCaption, fields, [this](std::vector<PromptField>& f) {
        // The exchange sets m_exchangeError before each false return, so the refusal is never null
        // here.
        return DoDataExchange(f, true) ? nullptr : m_exchangeError;
    });
}

bool CPcmDlg::DoDataExchange(std::vector<PromptField>& fields, bool save) {
    if (!save) {
        fields = {{kBitsLabel, m_bits},
                  {kChannelsLabel, m_channelIndex == 0 ? kStereo : kMono},
                  {kFrequencyLabel, FormatNumber(m_frequency)}};
        return true;
    }
    // Fields are taken in order; the first bad one stops the exchange there.
    for (const PromptField& field : fields) {
        if (field.label == kBitsLabel) {
            m_bits = field.value;
        } else if (field.label == kChannelsLabel) {
            const std::string_view word = TrimBlanks(field.value);
            // Case is ignored, and the channel count itself is accepted too: "STEREO" and "2" both
            // select index 0.
            if (SameWord(word, kStereo) || word == "2")
                m_channelIndex = 0;
            else if (SameWord(word, kMono) || word == "1")
                m_channelIndex = 1;
            else {
                m_exchangeError = kNotAChannelChoice;
                return false;
            }
        } else if (field.label == kFrequencyLabel) {
            // No range is checked here; GetRate copes with negative and huge values.
            const std::optional<double> value = ParseWholeNumber(TrimBlanks(field.value));
            if (!value) {
                m_exchangeError = kNotANumber;
                return false;
            }
            m_frequency = *value;
        }
    }
    return true;
}

std::uint32_t CPcmDlg::GetRate() const {
    // 37.8 gives 37800.
    const double rate = std::trunc(m_frequency * 1000.0);
    // Written as a negation so that NaN gives 0 too, like zero and negative rates.
    if (!(rate > 0))
        return 0;
    // Converting a double beyond the 32-bit range is undefined, so large rates stop at UINT32_MAX.
    return rate >= 4294967295.0 ? UINT32_MAX : static_cast<std::uint32_t>(rate);
}

CAviParamDlg::CAviParamDlg(WindowHandle parent) : m_parent(parent) {}

int CAviParamDlg::DoModal() {
    std::vector<PromptField> fields{{"Frame Rate", std::to_string(m_frameRate)}};
    return RunPrompt(m_parent, "AVI Parameters", fields, [this](std::vector<PromptField>& f) {
        std::int32_t rate = 0;
        if (!ParseDialogInt(f[0].value, rate))
            return kNotAnInteger;
        // Reached only after a successful parse, so refused text never changes the rate.
        m_frameRate = rate;
        return static_cast<const char*>(nullptr);
    });
}
