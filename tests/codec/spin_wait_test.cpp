// A waiter that keeps missing its event soon stops spinning; one that catches it spins
// for the full time again.
#include "codec/spin_wait.h"

#include <gtest/gtest.h>

namespace {

TEST(SpinWait, MissesShortenTheSpinAndCatchesLengthenIt) {
    SpinWait spin;
    EXPECT_EQ(spin.SpinTime(), SpinWait::kLongest);
    for (int miss = 0; miss < 12; ++miss)
        EXPECT_FALSE(spin.Spin([] { return false; }));
    EXPECT_EQ(spin.SpinTime(), SpinWait::kShortest);
    // An event there at once costs no spin and teaches nothing.
    EXPECT_TRUE(spin.Spin([] { return true; }));
    EXPECT_EQ(spin.SpinTime(), SpinWait::kShortest);
    for (int hit = 0; hit < 12; ++hit) {
        int looks = 0;
        EXPECT_TRUE(spin.Spin([&] { return ++looks > 1; }));
    }
    EXPECT_EQ(spin.SpinTime(), SpinWait::kLongest);
}

} // namespace
