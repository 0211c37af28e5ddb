#pragma once
// The small dialogs of the core, each shown through the installed prompt service:
//   "Width & Height"  the frame size of a raw RGB, UYVY or BS file being opened;
//   "PCM"             a raw sound file's rate and channels;
//   "AVI Parameters"  the frame rate of an AVI file about to be written.
// Each keeps itself up, as the framework's dialog exchange does: a field that does
// not hold a valid value is refused with a box captioned like the dialog, and the
// dialog is asked again until its values are taken or it is cancelled.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui_services.h"

// "Width & Height": the values entered last are kept in the settings and shown next
// time.
class CWidthHeightDlg {
public:
    explicit CWidthHeightDlg(WindowHandle parent = nullptr) : m_parent(parent) {}
    int DoModal();
    int GetWidth() const;
    int GetHeight() const;

private:
    WindowHandle m_parent;
};

// "PCM": a cancelled prompt leaves the values as they were (37.8 kHz, stereo, 16
// bits at first).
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

    // IDOK or IDCANCEL.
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

// "AVI Parameters" ("Uncompressed", "24bit Direct Color" is what will be written).
// There is no Cancel button; however it ends, the caller reads m_frameRate, which
// keeps its value unless OK accepted an integer.
class CAviParamDlg {
public:
    explicit CAviParamDlg(WindowHandle parent = nullptr);
    // IDOK when OK accepted the entered value, else IDCANCEL.
    int DoModal();

    std::int32_t m_frameRate = 15;

private:
    WindowHandle m_parent;
};

// The dialog exchange's integer check: optional blanks, an optional sign, decimal
// digits, optional blanks, within the range of a 32-bit int.
bool ParseDialogInt(const std::string& text, std::int32_t& value);
