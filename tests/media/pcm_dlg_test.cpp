/*
 * Checks the PCM parameter dialog without a real user interface. The fixture installs a scripted
 * UiServices, DoModal calls its Prompt, and the script edits the fields or cancels. What was shown
 * and what the message boxes said is recorded, so a test can compare both with the values the
 * getters return afterwards.
 */
#include "media/prompts.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Answers each prompt by editing the fields it is shown; a missing answer cancels.
struct ScriptedUi : UiServices {
    std::vector<std::function<void(std::vector<PromptField>&)>> answers;
    std::vector<std::vector<PromptField>> shown;
    std::vector<std::string> boxes;
    bool Prompt(std::string_view caption, std::vector<PromptField>& fields) override {
        EXPECT_EQ(caption, "PCM");
        // Copied before the answer edits the fields, so shown holds what the dialog offered and
        // not what was typed.
        shown.push_back(fields);
        if (shown.size() > answers.size())
            return false;
        answers[shown.size() - 1](fields);
        return true;
    }
    int MessageBox(WindowHandle, std::string_view text, std::string_view, unsigned) override {
        boxes.emplace_back(text);
        return IDOK;
    }
};

// Label and value are captured by copy because the returned function runs later, inside Prompt. A
// label that matches no field changes nothing.
auto Set(std::string label, std::string value) {
    return [label, value](std::vector<PromptField>& fields) {
        for (PromptField& f : fields)
            if (f.label == label)
                f.value = value;
    };
}

class PcmDlg : public ::testing::Test {
protected:
    void SetUp() override { SetUiServices(&ui); }
    // The registered pointer refers to a member of this fixture, so it must be withdrawn before
    // the fixture is destroyed.
    void TearDown() override { SetUiServices(nullptr); }
    ScriptedUi ui;
    CPcmDlg dlg;
};

TEST_F(PcmDlg, CancelKeepsTheDefaults) {
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(ui.shown.size(), 1u);
    const std::vector<PromptField>& f = ui.shown[0];
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].label, "Bits Per Sample");
    EXPECT_EQ(f[0].value, "16");
    EXPECT_EQ(f[1].value, "Stereo");
    EXPECT_EQ(f[2].value, "37.8");
    EXPECT_EQ(dlg.GetRate(), 37800u);
    EXPECT_EQ(dlg.GetChannels(), 2);
    EXPECT_EQ(dlg.GetBits(), 16);
}

TEST_F(PcmDlg, HeadlessDefaultCancels) {
    SetUiServices(nullptr);
    if (::isatty(0))
        GTEST_SKIP() << "the headless prompt would ask on the terminal";
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.GetRate(), 37800u);
}

TEST_F(PcmDlg, EnteredValuesReachTheGetters) {
    ui.answers.push_back([](std::vector<PromptField>& f) {
        Set("Bits Per Sample", "8")(f);
        Set("Stereo / mono", "mono")(f);
        Set("Frequency (KHz)", " 22.05 ")(f);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetRate(), 22050u);
    EXPECT_EQ(dlg.GetChannels(), 1);
    // The 8 entered above does not alter the sample size, which stays at 16.
    EXPECT_EQ(dlg.GetBits(), 16);
    // The next showing starts from what was entered.
    dlg.DoModal();
    EXPECT_EQ(ui.shown[1][1].value, "mono");
    EXPECT_EQ(ui.shown[1][2].value, "22.05");
}

TEST_F(PcmDlg, RatesAreTruncatedAndRangeChecked) {
    // The text is in kHz and the rate in Hz: 11.0259 gives 11025.9, cut to 11025. Negative input
    // ends at 0 and input too large for 32 bits at UINT32_MAX.
    const struct {
        const char* text;
        std::uint32_t rate;
    } cases[] = {{"18.9", 18900}, {"44.1", 44100}, {"11.0259", 11025},
                 {"0", 0},        {"-5", 0},       {"1e300", UINT32_MAX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CPcmDlg d;
        ui.shown.clear();
        ui.answers = {Set("Frequency (KHz)", c.text)};
        EXPECT_EQ(d.DoModal(), IDOK);
        EXPECT_EQ(d.GetRate(), c.rate);
    }
}

// A word that is not a number (a comma is no decimal point here) is refused with a
// box and asked again; cancelling then keeps the old values.
TEST_F(PcmDlg, BadValuesAreAskedAgain) {
    for (const char* bad : {"22,05", "abc", "", "nan", "inf"}) {
        SCOPED_TRACE(bad);
        CPcmDlg d;
        ui.shown.clear();
        ui.boxes.clear();
        // One answer for two prompts: the bad word is refused, and the second prompt finds no
        // answer and cancels.
        ui.answers = {Set("Frequency (KHz)", bad)};
        EXPECT_EQ(d.DoModal(), IDCANCEL);
        EXPECT_EQ(ui.shown.size(), 2u);
        EXPECT_EQ(ui.boxes, std::vector<std::string>{"Please enter a number."});
        EXPECT_EQ(d.GetRate(), 37800u);
    }
    ui.shown.clear();
    ui.boxes.clear();
    // "quad" costs one box; "MONO" then passes, as case does not matter.
    ui.answers = {Set("Stereo / mono", "quad"), Set("Stereo / mono", "MONO")};
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(dlg.GetChannels(), 1);
}

} // namespace
