/*
 * Asks for a PCM format through a prompt of three text fields and keeps the answers in the
 * dialog's members. DoModal fills the fields from the members, then prompts and reads them back
 * until every field is accepted or the user cancels. GetRate then derives a whole-number rate from
 * the frequency.
 */
#include "media/pcm_dlg.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace {
constexpr const char* kNotANumber = "Please enter a number.";
constexpr const char* kNotAChannelChoice = "Please choose Stereo or mono.";

std::string_view Trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Reads a whole field as a finite number in the C locale.
std::optional<double> ParseNumber(std::string_view text) {
    text = Trimmed(text);
    double value = 0;
    // The parser stops at the first character it cannot use, so the end check refuses "44.1k". It
    // also accepts "inf" and "nan", which the finite check turns away.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Shortest text that reads back as the same number, in the C locale.
std::string FormatNumber(double value) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string("0");
}

// The casts matter because tolower is undefined for negative char values.
bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
} // namespace

int CPcmDlg::DoModal() {
    std::vector<PromptField> fields;
    DoDataExchange(fields, false);
    // The fields are not refilled from the members after a refusal; the same list goes back to the
    // prompt.
    while (Ui().Prompt(kCaption, fields)) {
        if (DoDataExchange(fields, true))
            return IDOK;
        Ui().MessageBox(m_parent, m_exchangeError, kCaption, MB_ICONEXCLAMATION);
    }
    return IDCANCEL;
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
            // Kept as typed, without trimming or parsing.
            m_bits = field.value;
        } else if (field.label == kChannelsLabel) {
            // The digits are channel counts, not indexes: "2" selects index 0 (stereo) and "1"
            // selects index 1 (mono).
            const std::string_view word = Trimmed(field.value);
            if (SameWord(word, kStereo) || word == "2")
                m_channelIndex = 0;
            else if (SameWord(word, kMono) || word == "1")
                m_channelIndex = 1;
            else {
                m_exchangeError = kNotAChannelChoice;
                return false;
            }
        } else if (field.label == kFrequencyLabel) {
            const std::optional<double> value = ParseNumber(field.value);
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
    // 44.1 gives 44100; anything under 0.001 truncates to 0.
    const double rate = std::trunc(m_frequency * 1000.0);
    // Written as a negation so that NaN also gives 0.
    if (!(rate > 0))
        return 0;
    // The limit is tested before the cast, since converting an out-of-range double is undefined.
    return rate >= 4294967295.0 ? UINT32_MAX : static_cast<std::uint32_t>(rate);
}
