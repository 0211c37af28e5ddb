// A helper steps aside only while it keeps being kept from a processor, judged over
// windows of a few milliseconds, for a pause that doubles up to its longest, and goes
// on at once when it runs freely again.
#include "codec/helper_step_aside.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using Duration = HelperStepAside::Duration;

// Machines of the tests: one with a processor to spare, one whose threads wait.
int RoomToSpare() {
    return 1;
}
int ThreadsWaiting() {
    return -2;
}

// A whole window in which the thread ran for `share` of the time it wanted.
void Window(HelperStepAside& helper, double share) {
    const Duration wanted = HelperStepAside::kWindow;
    helper.Record(std::chrono::duration_cast<Duration>(wanted * share), wanted);
}

TEST(HelperStepAside, ShortPiecesAddUpToAWindowBeforeTheyDecide) {
    HelperStepAside helper(RoomToSpare);
    const Duration piece = HelperStepAside::kWindow / 4;
    for (int i = 0; i < 3; ++i)
        helper.Record(Duration::zero(), piece);
    EXPECT_EQ(helper.Decisions(), 0u);
    helper.Record(Duration::zero(), piece);
    EXPECT_EQ(helper.Decisions(), 1u);
    // One window that ran for nothing does not decide alone; a second in a row does,
    // even when made of pieces that ran now and then.
    EXPECT_FALSE(helper.Crowded());
    for (int i = 0; i < 4; ++i)
        helper.Record(i == 0 ? piece : Duration::zero(), piece);
    EXPECT_EQ(helper.Decisions(), 2u);
    EXPECT_EQ(helper.Pause(), HelperStepAside::kFirstPause);
}

TEST(HelperStepAside, PausesOnlyWhileItKeepsWaitingForAProcessor) {
    HelperStepAside helper(RoomToSpare);
    Window(helper, 1.0);
    EXPECT_EQ(helper.Pause(), Duration::zero());
    // A burst of other work on a quiet machine.
    Window(helper, 0.1);
    EXPECT_EQ(helper.Pause(), Duration::zero());
    Window(helper, 1.0);
    EXPECT_EQ(helper.Pause(), Duration::zero());
    // A busy machine: the pause doubles, up to the longest.
    Window(helper, 0.5);
    Duration last = Duration::zero();
    for (int i = 0; i < 10; ++i) {
        Window(helper, 0.5);
        EXPECT_TRUE(helper.Crowded());
        EXPECT_EQ(helper.Pause(), std::clamp(last * 2, HelperStepAside::kFirstPause,
                                             HelperStepAside::kLongestPause));
        last = helper.Pause();
    }
    EXPECT_EQ(helper.Pause(), HelperStepAside::kLongestPause);
    // A processor to itself again.
    Window(helper, 0.95);
    EXPECT_EQ(helper.Pause(), Duration::zero());
}

TEST(HelperStepAside, RunsFreelyOnlyOnNearlyAllItAskedFor) {
    const struct {
        double share;
        bool crowdedAfterTwo, free;
    } cases[] = {
        {1.0, false, true}, {0.95, false, true}, {0.8, false, false},
        {0.6, true, false}, {0.0, true, false},
    };
    for (const auto& c : cases) {
        HelperStepAside helper(RoomToSpare);
        Window(helper, c.share);
        Window(helper, c.share);
        EXPECT_EQ(helper.Crowded(), c.crowdedAfterTwo) << c.share;
        EXPECT_EQ(helper.RunsFreely(), c.free) << c.share;
    }
}

// Where threads wait for a processor, a helper that runs freely still takes one from
// another thread: it steps aside after two windows and stays aside past its pauses.
TEST(HelperStepAside, AMachineWhoseThreadsWaitIsCrowded) {
    HelperStepAside helper(ThreadsWaiting);
    Window(helper, 1.0);
    EXPECT_FALSE(helper.Crowded());
    EXPECT_FALSE(helper.RunsFreely());
    Window(helper, 1.0);
    EXPECT_EQ(helper.Pause(), HelperStepAside::kFirstPause);
    EXPECT_FALSE(helper.MayResume());
    EXPECT_EQ(helper.Pause(), HelperStepAside::kFirstPause * 2);
    HelperStepAside roomy(RoomToSpare);
    Window(roomy, 0.5);
    Window(roomy, 0.5);
    ASSERT_TRUE(roomy.Crowded());
    EXPECT_TRUE(roomy.MayResume());
}

TEST(HelperStepAside, ASourceForTestsDecidesEveryPieceAndLetsItResume) {
    HelperStepAside::SetShareForTests([] { return 0.0; });
    HelperStepAside helper(ThreadsWaiting);
    for (int i = 0; i < 2; ++i) {
        helper.Started();
        helper.Ended();
    }
    helper.Look();
    EXPECT_EQ(helper.Decisions(), 3u);
    EXPECT_EQ(helper.Pause(), HelperStepAside::kFirstPause * 2);
    EXPECT_TRUE(helper.MayResume());
    HelperStepAside::SetShareForTests(nullptr);
}

TEST(HelperStepAside, ThreadCpuTimeLeavesOutTimeNotRun) {
    const Duration before = HelperStepAside::ThreadCpuTime();
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_LT(HelperStepAside::ThreadCpuTime() - before, milliseconds(10));
}

// A thread that only works decides from its pieces' times, measured now and then.
TEST(HelperStepAside, PiecesThatRunDecideFromTheirTimes) {
    HelperStepAside helper(RoomToSpare);
    const auto end = std::chrono::steady_clock::now() + milliseconds(30);
    while (std::chrono::steady_clock::now() < end) {
        helper.Started();
        const auto pieceEnd = std::chrono::steady_clock::now() + microseconds(100);
        while (std::chrono::steady_clock::now() < pieceEnd) {
        }
        helper.Ended();
    }
    EXPECT_GE(helper.Decisions(), 2u);
}

// A thread that waits between its pieces looks only at the machine, once a window.
TEST(HelperStepAside, ALookSeesOnlyTheMachineOnceAWindow) {
    HelperStepAside busy(ThreadsWaiting), roomy(RoomToSpare);
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(HelperStepAside::kWindow + microseconds(200));
        busy.Look();
        roomy.Look();
    }
    busy.Look(); // too soon after the last: no decision
    EXPECT_EQ(busy.Decisions(), 3u);
    EXPECT_TRUE(busy.Crowded());
    EXPECT_FALSE(roomy.Crowded());
    EXPECT_TRUE(roomy.RunsFreely());
}

} // namespace
