#pragma once
// The few ways the core reaches the user. The desktop shell installs its own
// implementation at start-up; until then (and in a command-line run) the headless
// defaults apply: boxes go to standard error, the pump does nothing, prompts ask on
// a terminal or answer Cancel, and no document is open.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using WindowHandle = void*;

// Message-box styles and results, with the values the rest of the program passes.
inline constexpr unsigned MB_OK = 0x00;
inline constexpr unsigned MB_OKCANCEL = 0x01;
inline constexpr unsigned MB_YESNO = 0x04;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// One labelled value of a small parameter dialog, exchanged as text.
struct PromptField {
    std::string label;
    std::string value; // current value in, entered value out
};

// What a document window already knows of a file that is open in it.
struct OpenDocumentInfo {
    enum class Kind { Video, Sound, Other } kind = Kind::Other;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::int16_t bitsPerSample = 0;
};

class UiServices {
public:
    virtual ~UiServices() = default;
    // Shows a box and returns the button pressed (IDOK, IDCANCEL, IDYES, IDNO).
    virtual int MessageBox(WindowHandle owner, std::string_view text, std::string_view caption,
                           unsigned style);
    // Dispatches every pending window message.
    virtual void PumpMessages() {}
    // A small modal dialog: true for OK (fields hold the entered values), false for Cancel.
    virtual bool Prompt(std::string_view caption, std::vector<PromptField>& fields);
    // A document already open under exactly this path, brought to the front.
    virtual std::optional<OpenDocumentInfo> FindOpenDocument(const std::string& /*path*/) {
        return std::nullopt;
    }
};

// The installed services; never null. Passing null restores the headless defaults.
UiServices& Ui();
void SetUiServices(UiServices* services);
