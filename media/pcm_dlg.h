#pragma once
// The "PCM" dialog that asks for a raw sound file's rate and channels. It is shown
// through the installed prompt service; a cancelled prompt leaves the values as they
// were (37.8 kHz, stereo, 16 bits at first).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui_services.h"

class CPcmDlg {
public:
    // Labels of the prompt's fields, in the order they are asked.
    static constexpr const char* kCaption = "PCM";
    static constexpr const char* kBitsLabel = "Bits Per Sample";
    static constexpr const char* kChannelsLabel = "Stereo / mono";
    static constexpr const char* kFrequencyLabel = "Frequency (KHz)";
    static constexpr const char* kStereo = "Stereo";
    static constexpr const char* kMono = "mono";

    explicit CPcmDlg(WindowHandle parent = nullptr) : m_parent(parent) {}
    virtual ~CPcmDlg() = default;

    // IDOK or IDCANCEL. A field that does not hold a valid value is refused with a
    // box and the dialog is asked again, as a dialog keeps itself open.
    int DoModal();
    // Fills the fields from the members (save false) or takes them back (save true);
    // false when a field does not hold a valid value, which is then left unchanged.
    bool DoDataExchange(std::vector<PromptField>& fields, bool save);

    // Samples per second: the frequency in kHz times 1000, truncated.
    std::uint32_t GetRate() const;
    std::uint16_t GetChannels() const { return m_channelIndex == 0 ? 2 : 1; }
    // Only 16-bit samples are converted, whatever the bits box shows.
    std::uint16_t GetBits() const { return 16; }

private:
    WindowHandle m_parent;
    std::string m_bits = "16";
    int m_channelIndex = 0; // 0 Stereo, 1 mono
    double m_frequency = 37.8;
    const char* m_exchangeError = "";
};
