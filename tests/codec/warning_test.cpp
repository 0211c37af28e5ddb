/*
 * Checks where a warning goes: to a message box by default, to the script log while one is open,
 * or to an installed handler. These settings outlive a single test, so the fixture puts a
 * recording UI in place first and undoes everything afterwards.
 */
#include "codec/warning.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "recording_ui.h"

namespace {

class WarningRoad : public ::testing::Test {
protected:
    void SetUp() override { SetUiServices(&ui); }
    // The UI is unset here, before the ui member it points to is destroyed.
    void TearDown() override {
        CloseScriptLog();
        ResetWarningHandler();
        SetUiServices(nullptr);
        std::filesystem::remove(logPath);
    }
    std::string ReadLog() {
        std::ifstream in(logPath);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    RecordingUi ui;
    // Test name and process id keep parallel runs apart; the log appends, so a shared file would
    // spoil the exact comparisons.
    std::string logPath = testing::TempDir() + "warning_road_" +
                          testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                          std::to_string(::getpid()) + ".log";
};

std::vector<std::string> g_seen;
// Returns 42 to show that ReportWarning hands back the handler's own result.
int Recorder(const char* text) {
    g_seen.emplace_back(text);
    return 42;
}

TEST_F(WarningRoad, DefaultHandlerShowsBoxTitledWarning) {
    EXPECT_EQ(ReportWarning("Cannot open file"), IDOK);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Cannot open file");
    EXPECT_EQ(ui.boxes[0].caption, "Warning");
    EXPECT_EQ(ui.boxes[0].style, MB_ICONEXCLAMATION);
}

TEST_F(WarningRoad, OpenLogTakesWarningsInsteadOfBoxes) {
    ASSERT_TRUE(OpenScriptLog(logPath.c_str()));
    // The percent signs must reach the file as they are, not be taken as a format.
    EXPECT_TRUE(WriteScriptLog("header %d\n"));
    EXPECT_EQ(ReportWarning("50% done"), 1);
    EXPECT_TRUE(ui.boxes.empty());
    CloseScriptLog();
    EXPECT_EQ(ReadLog(), "header %d\nWarning: 50% done\n");
    ReportWarning("after");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Warning");
}

TEST_F(WarningRoad, LogAppendsAndClosedLogWritesNothing) {
    EXPECT_FALSE(WriteScriptLog("nothing"));
    ASSERT_TRUE(OpenScriptLog(logPath.c_str()));
    WriteScriptLog("one\n");
    CloseScriptLog();
    ASSERT_TRUE(OpenScriptLog(logPath.c_str()));
    WriteScriptLog("two\n");
    CloseScriptLog();
    EXPECT_EQ(ReadLog(), "one\ntwo\n");
    // A failed open must leave no log open.
    EXPECT_FALSE(OpenScriptLog((testing::TempDir() + "no/such/dir/x.log").c_str()));
    EXPECT_FALSE(ScriptLogIsOpen());
}

TEST_F(WarningRoad, InstalledHandlerReceivesEverythingUntilReset) {
    // g_seen is global and keeps entries from earlier runs in the same process.
    g_seen.clear();
    SetWarningHandler(Recorder);
    EXPECT_EQ(ReportWarning("a"), 42);
    EXPECT_TRUE(ui.boxes.empty());
    ResetWarningHandler();
    ReportWarning("b");
    EXPECT_EQ(g_seen, std::vector<std::string>{"a"});
    EXPECT_EQ(ui.boxes.size(), 1u);
}

} // namespace
