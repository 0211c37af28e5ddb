/*
 * Follows a warning from ReportWarning to where it ends up: a message box by default, the log once
 * one is set, or an installed handler, whose result ReportWarning returns. A HeldWarnings object
 * comes before the handler and gathers the texts in a vector while it lives. The fixture puts a
 * recording UI in place before each test and undoes the routing afterwards, so that no test
 * inherits another's.
 */
#include "platform/warning.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codec/recording_ui.h"

namespace {

class WarningRoad : public ::testing::Test {
protected:
    void SetUp() override { SetUiServices(&ui); }
    // The UI services point at the member ui, which is destroyed after this runs, so they have to
    // be withdrawn here.
    void TearDown() override {
        SetWarningLog(nullptr);
        ResetWarningHandler();
        SetUiServices(nullptr);
    }
    RecordingUi ui;
};

// A plain handler gets no context, so its texts go to a global that outlasts each test; tests
// clear it first.
std::vector<std::string> g_seen;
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

TEST_F(WarningRoad, LogTakesWarningsInsteadOfBoxesAsData) {
    std::unique_ptr<std::FILE, decltype(&std::fclose)> log(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(log);
    SetWarningLog(log.get());
    // Used as a printf format, "% d" in this text would be taken for a conversion; the line read
    // back below shows it unchanged.
    EXPECT_EQ(ReportWarning("50% done"), 1);
    EXPECT_TRUE(ui.boxes.empty());
    SetWarningLog(nullptr);
    std::rewind(log.get());
    char line[64] = {};
    ASSERT_TRUE(std::fgets(line, sizeof line, log.get()));
    EXPECT_STREQ(line, "Warning: 50% done\n");
    ReportWarning("after");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Warning");
}

TEST_F(WarningRoad, InstalledHandlerReceivesEverythingUntilReset) {
    g_seen.clear();
    SetWarningHandler(Recorder);
    EXPECT_EQ(ReportWarning("a"), 42);
    EXPECT_TRUE(ui.boxes.empty());
    ResetWarningHandler();
    ReportWarning("b");
    EXPECT_EQ(g_seen, std::vector<std::string>{"a"});
    EXPECT_EQ(ui.boxes.size(), 1u);
}

// A handler with a context gets its own back; installing a plain one or resetting ends it.
TEST_F(WarningRoad, ContextHandlerReceivesItsContextUntilReplaced) {
    g_seen.clear();
    std::vector<std::string> mine;
    SetWarningHandler(
        [](void* context, const char* text) {
            static_cast<std::vector<std::string>*>(context)->emplace_back(text);
            return 7;
        },
        &mine);
    EXPECT_EQ(ReportWarning("a"), 7);
    SetWarningHandler(Recorder);
    EXPECT_EQ(ReportWarning("b"), 42);
    // Resetting has to end a context handler too, so "c" reaches the box.
    SetWarningHandler([](void*, const char*) { return 7; }, nullptr);
    ResetWarningHandler();
    ReportWarning("c");
    EXPECT_EQ(mine, std::vector<std::string>{"a"});
    EXPECT_EQ(g_seen, std::vector<std::string>{"b"});
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "c");
}

} // namespace

namespace {

// A hold keeps its own thread's warnings for their turn and lets the others' through,
// as they are shown while frames are read ahead on a thread of their own.
TEST_F(WarningRoad, HeldWarningsAreTheHoldingThreadsOnly) {
    g_seen.clear();
    SetWarningHandler(Recorder);
    std::vector<std::string> held;
    {
        HeldWarnings hold(held);
        ReportWarning("held");
        std::thread other([] { EXPECT_EQ(ReportWarning("shown"), 42); });
        // Joining here puts "shown" into g_seen before "after" and keeps two threads from touching
        // the vector at once.
        other.join();
        {
            std::vector<std::string> inner;
            // The inner hold takes over until its scope ends, then the outer one resumes, so "held
            // again" lands in held.
            HeldWarnings nested(inner);
            ReportWarning("inner");
            EXPECT_EQ(inner, std::vector<std::string>{"inner"});
        }
        ReportWarning("held again");
    }
    ReportWarning("after");
    EXPECT_EQ(held, (std::vector<std::string>{"held", "held again"}));
    EXPECT_EQ(g_seen, (std::vector<std::string>{"shown", "after"}));
}

} // namespace
