// A helper steps aside only while it keeps being kept from a processor, for a pause
// that doubles up to its longest, and goes on at once when it runs freely again.
#include "codec/helper_step_aside.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using std::chrono::microseconds;
using Duration = HelperStepAside::Duration;

TEST(HelperStepAside, PausesOnlyWhileItKeepsWaitingForAProcessor) {
    HelperStepAside helper;
    const microseconds piece(400);
    helper.Record(piece, piece);
    EXPECT_EQ(helper.Pause(), Duration::zero());
    // One preemption on a quiet machine, and pieces too short to say anything.
    helper.Record(microseconds(40), piece);
    EXPECT_EQ(helper.Pause(), Duration::zero());
    helper.Record(piece, piece);
    for (int i = 0; i < 4; ++i)
        helper.Record(microseconds(0), microseconds(40));
    EXPECT_EQ(helper.Pause(), Duration::zero());
    // A busy machine: the pause doubles, up to the longest.
    Duration last = Duration::zero();
    for (int i = 0; i < 10; ++i) {
        helper.Record(microseconds(40), piece);
        if (i > 0) {
            EXPECT_GE(helper.Pause(), std::min(last * 2, HelperStepAside::kLongestPause));
        }
        last = helper.Pause();
    }
    EXPECT_EQ(helper.Pause(), HelperStepAside::kLongestPause);
    // A processor to itself again.
    helper.Record(piece, piece);
    EXPECT_EQ(helper.Pause(), Duration::zero());
}

TEST(HelperStepAside, ThreadCpuTimeLeavesOutTimeNotRun) {
    const Duration before = HelperStepAside::ThreadCpuTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LT(HelperStepAside::ThreadCpuTime() - before, std::chrono::milliseconds(10));
}

} // namespace
