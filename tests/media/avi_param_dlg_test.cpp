/*
 * Runs the frame rate dialog without a screen and checks its integer parsing. The fixture installs
 * ScriptedUi as the UI services, so DoModal gets its answers from a queue, while the values shown
 * and the message boxes are recorded for comparison. Answers must be queued before DoModal is
 * called. ParseDialogInt is also tested directly, without the dialog.
 */
#include "media/prompts.h"

#include <deque>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// Answers each prompt from a script: a text entered and OK, or nullopt for closing
// the dialog; records what was shown.
struct ScriptedUi : UiServices {
    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> shownValues;
    std::vector<std::string> boxes;
    bool Prompt(std::string_view caption, std::vector<PromptField>& fields) override {
        EXPECT_EQ(caption, "AVI Parameters");
        EXPECT_EQ(fields.size(), 1u);
        EXPECT_EQ(fields[0].label, "Frame Rate");
        shownValues.push_back(fields[0].value);
        // An empty script counts as closing the dialog. Without this, a dialog that keeps asking
        // after refused input would never return.
        if (answers.empty() || !answers.front()) {
            if (!answers.empty())
                answers.pop_front();
            return false;
        }
        // The answer goes back through the field, as typed text would, and the dialog reads it
        // there.
        fields[0].value = *answers.front();
        answers.pop_front();
        return true;
    }
    int MessageBox(WindowHandle, std::string_view text, std::string_view, unsigned) override {
        boxes.emplace_back(text);
        return IDOK;
    }
};

class AviParamDlgTest : public ::testing::Test {
protected:
    void SetUp() override { SetUiServices(&ui); }
    // Unregisters the pointer before ui, a member of this fixture, is destroyed.
    void TearDown() override { SetUiServices(nullptr); }
    ScriptedUi ui;
};

TEST_F(AviParamDlgTest, ShowsFifteenAndTakesAnIntegerOnOk) {
    ui.answers = {"25"};
    CAviParamDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_frameRate, 25);
    EXPECT_EQ(ui.shownValues, std::vector<std::string>{"15"});
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(AviParamDlgTest, ClosingKeepsFifteen) {
    CAviParamDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_frameRate, 15);
}

TEST_F(AviParamDlgTest, ANonIntegerIsRefusedAndTheDialogStays) {
    // Two refused texts and then a close: three prompts, two boxes, and a frame rate still at 15.
    ui.answers = {"12.5", "fast", std::nullopt};
    CAviParamDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_frameRate, 15);
    EXPECT_EQ(ui.boxes,
              (std::vector<std::string>{"Please enter an integer.", "Please enter an integer."}));
    // The dialog came back with the refused text still in it.
    EXPECT_EQ(ui.shownValues, (std::vector<std::string>{"15", "12.5", "fast"}));
}

TEST(DialogInt, TheFrameworksIntegerCheck) {
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    };
    // Blanks around the number and a sign are accepted. The limits are exact: 2147483647 passes
    // and 2147483648 does not.
    for (const Case c : {Case{"25", true, 25},
                         {"  -7\t", true, -7},
                         {"+3", true, 3},
                         {"0", true, 0},
                         {"2147483647", true, INT32_MAX},
                         {"-2147483648", true, INT32_MIN},
                         {"2147483648", false, 0},
                         {"99999999999999999999", false, 0},
                         {"", false, 0},
                         {"-", false, 0},
                         {"1 2", false, 0},
                         {"12abc", false, 0},
                         {"0x10", false, 0},
                         {"1e3", false, 0}}) {
        std::int32_t v = 0;
        EXPECT_EQ(ParseDialogInt(c.text, v), c.ok) << '"' << c.text << '"';
        // The value is compared only after success; what a refused text leaves in it is not fixed
        // here.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

} // namespace
