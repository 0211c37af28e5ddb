#include "codec/dyn_array.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

bool AllZero(const std::uint8_t* p, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

TEST(DynArray, GrowRoundsToSixtyFourAndOnlyGrows) {
    struct Step {
        std::uint32_t request;
        bool held;
        std::uint32_t capacity;
    };
    const Step steps[] = {
        {0, false, 0}, {1, true, 64}, {64, true, 64}, {65, true, 128}, {10, true, 128}};
    CDynArray a;
    for (const auto& s : steps) {
        EXPECT_EQ(a.Grow(s.request), s.held) << s.request;
        EXPECT_EQ(a.Capacity(), s.capacity) << s.request;
    }
    EXPECT_TRUE(AllZero(a.Data(), a.Capacity()));
}

// Frames are read straight into these buffers; the kernel's copy into one that starts
// off a cache line is several times slower, so large blocks must be aligned too.
TEST(DynArray, BlocksStartOnACacheLine) {
    for (const std::uint32_t size : {1u, 100u, 230400u, 4u << 20}) {
        CDynArray grown(size);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(grown.Data()) % 64, 0u) << size;
        CDynArray copied(8);
        ASSERT_TRUE(copied.GrowCopy(size));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(copied.Data()) % 64, 0u) << size;
        EXPECT_TRUE(AllZero(grown.Data(), grown.Capacity())) << size;
    }
}

TEST(DynArray, GrowDropsContentsGrowCopyKeepsThem) {
    CDynArray a(64);
    std::memset(a.Data(), 0xAB, 64);
    ASSERT_TRUE(a.GrowCopy(100));
    EXPECT_EQ(a.Capacity(), 128u);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(a.Data()[i], 0xAB);
    EXPECT_TRUE(AllZero(a.Data() + 64, 64));

    ASSERT_TRUE(a.Grow(129));
    EXPECT_EQ(a.Capacity(), 192u);
    EXPECT_TRUE(AllZero(a.Data(), 192));
}

TEST(DynArray, WrappedMemoryIsNeverFreedOrTouched) {
    std::uint8_t caller[100];
    std::memset(caller, 0x5A, sizeof caller);
    CDynArray a(caller, sizeof caller);
    EXPECT_FALSE(a.Owns());
    EXPECT_TRUE(a.Grow(50));
    EXPECT_EQ(a.Data(), caller);
    ASSERT_TRUE(a.GrowCopy(101));
    EXPECT_NE(a.Data(), caller);
    EXPECT_TRUE(a.Owns());
    EXPECT_EQ(a.Capacity(), 128u);
    EXPECT_EQ(a.Data()[99], 0x5A); // the whole old capacity is copied
    for (auto b : caller)
        EXPECT_EQ(b, 0x5A);
}

TEST(DynArray, SizeWhoseRoundingWouldWrapIsAFailedGrow) {
    CDynArray a(16);
    EXPECT_FALSE(a.Grow(0xFFFFFFF0u));
    EXPECT_EQ(a.Data(), nullptr);
    EXPECT_EQ(a.Capacity(), 0u);
    EXPECT_TRUE(a.Grow(8)); // a later grow tries again
    CDynArray b(16);
    EXPECT_FALSE(b.GrowCopy(0xFFFFFFFFu));
    EXPECT_EQ(b.Capacity(), 0u);
}

// A grow that leaves the bytes as they come keeps every other rule of Grow: the
// rounding, the alignment, the capacity it never gives back, and a size whose rounding
// would wrap failing; a buffer it grew is zeroed again by Grow when that grows it.
TEST(DynArray, GrowForOverwriteKeepsTheRulesOfGrow) {
    struct Step {
        std::uint32_t request;
        bool held;
        std::uint32_t capacity;
    };
    const Step steps[] = {{0, false, 0},   {1, true, 64},          {65, true, 128},
                          {10, true, 128}, {230400, true, 230400}, {0xFFFFFFF0u, false, 0},
                          {8, true, 64}};
    CDynArray plain, overwritten;
    for (const auto& s : steps) {
        EXPECT_EQ(overwritten.GrowForOverwrite(s.request), s.held) << s.request;
        EXPECT_EQ(plain.Grow(s.request), s.held) << s.request;
        EXPECT_EQ(overwritten.Capacity(), s.capacity) << s.request;
        EXPECT_EQ(overwritten.Capacity(), plain.Capacity()) << s.request;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(overwritten.Data()) % 64, 0u) << s.request;
        if (overwritten.Data())
            std::memset(overwritten.Data(), 0xC3, overwritten.Capacity());
    }
    ASSERT_TRUE(overwritten.Grow(1000));
    EXPECT_TRUE(AllZero(overwritten.Data(), overwritten.Capacity()));
}

} // namespace
