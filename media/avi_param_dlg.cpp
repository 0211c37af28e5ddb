/*
 * Asks for a frame rate in a one-field prompt and repeats until the text is a 32-bit integer or
 * the prompt is closed. DoModal runs the loop and leaves the check of syntax and range to
 * ParseDialogInt. That function writes its output only on success, so a refused text never reaches
 * m_frameRate.
 */
#include "media/avi_param_dlg.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
constexpr const char* kCaption = "AVI Parameters";
constexpr const char* kFrameRateLabel = "Frame Rate";
constexpr const char* kNotAnInteger = "Please enter an integer.";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
} // namespace

bool ParseDialogInt(const std::string& text, std::int32_t& value) {
    std::size_t i = 0, end = text.size();
    while (i < end && IsBlank(text[i]))
        ++i;
    while (end > i && IsBlank(text[end - 1]))
        --end;
    // The index i stays on the sign so that the text given to strtoll keeps it; a sign with no
    // digit after it is refused.
    std::size_t digits = i;
    if (digits < end && (text[digits] == '+' || text[digits] == '-'))
        ++digits;
    if (digits == end)
        return false;
    for (std::size_t k = digits; k < end; ++k)
        if (text[k] < '0' || text[k] > '9')
            return false;
    const std::string number = text.substr(i, end - i);
    errno = 0;
    const long long v = std::strtoll(number.c_str(), nullptr, 10);
    // 2147483648 fits long long and is caught by the range test, while far longer digit strings
    // set ERANGE.
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

CAviParamDlg::CAviParamDlg(WindowHandle parent) : m_parent(parent) {}

int CAviParamDlg::DoModal() {
    std::vector<PromptField> fields{{kFrameRateLabel, std::to_string(m_frameRate)}};
    // A refused value keeps the dialog up, as the dialog exchange does, until an
    // integer is accepted or the dialog is closed.
    while (Ui().Prompt(kCaption, fields)) {
        std::int32_t rate = 0;
        if (ParseDialogInt(fields[0].value, rate)) {
            m_frameRate = rate;
            return IDOK;
        }
        Ui().MessageBox(m_parent, kNotAnInteger, kCaption, MB_OK | MB_ICONEXCLAMATION);
    }
    return IDCANCEL;
}
