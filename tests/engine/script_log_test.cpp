/*
 * Checks that an open script log receives warnings as text lines and that closing it sends them
 * back to message boxes. The log is state shared by the process, so the fixture closes it after
 * each test.
 */
#include "engine/script_log.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

#include "codec/recording_ui.h"
#include "platform/warning.h"

namespace {

class ScriptLogTest : public ::testing::Test {
protected:
    void SetUp() override { SetUiServices(&ui); }
    // The log is closed before its file is removed, and the UI pointer is cleared before ui is
    // destroyed.
    void TearDown() override {
        CloseScriptLog();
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
    // Test name and process id keep parallel runs apart; as the log appends, a shared file would
    // mix their texts.
    std::string logPath = testing::TempDir() + "script_log_" +
                          testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                          std::to_string(::getpid()) + ".log";
};

TEST_F(ScriptLogTest, OpenLogTakesWarningsInsteadOfBoxes) {
    ASSERT_TRUE(OpenScriptLog(logPath.c_str()));
    // Text is written literally: %d stays as it is and is not taken as a format.
    EXPECT_TRUE(WriteScriptLog("header %d\n"));
    EXPECT_EQ(ReportWarning("50% done"), 1);
    EXPECT_TRUE(ui.boxes.empty());
    CloseScriptLog();
    EXPECT_EQ(ReadLog(), "header %d\nWarning: 50% done\n");
    ReportWarning("after");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Warning");
}

TEST_F(ScriptLogTest, LogAppendsAndClosedLogWritesNothing) {
    EXPECT_FALSE(WriteScriptLog("nothing"));
    ASSERT_TRUE(OpenScriptLog(logPath.c_str()));
    WriteScriptLog("one\n");
    CloseScriptLog();
    ASSERT_TRUE(OpenScriptLog(logPath.c_str()));
    WriteScriptLog("two\n");
    CloseScriptLog();
    EXPECT_EQ(ReadLog(), "one\ntwo\n");
    EXPECT_FALSE(OpenScriptLog((testing::TempDir() + "no/such/dir/x.log").c_str()));
    // A failed open leaves the log closed.
    EXPECT_FALSE(ScriptLogIsOpen());
}

} // namespace
