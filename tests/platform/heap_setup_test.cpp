#include "platform/heap_setup.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

// Blocks the size of an engine's buffers or a frame no longer get mappings of their
// own, so a job's end unmaps nothing while its threads run.
TEST(HeapSetup, LargeBlocksComeFromTheHeap) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for the heap";
#else
    KeepLargeBlocksOnTheHeap();
    const auto mapped = mallinfo2().hblks;
    for (std::size_t bytes :
         {std::size_t{160} << 10, std::size_t{460} << 10, std::size_t{16} << 20}) {
        void* block = std::malloc(bytes);
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, bytes);
        EXPECT_EQ(mallinfo2().hblks, mapped) << bytes << " bytes";
        std::free(block);
    }
#endif
}
