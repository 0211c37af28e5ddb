#include "platform/heap_setup.h"

#include <malloc.h>

void KeepLargeBlocksOnTheHeap() {
    // The most the allocator accepts; blocks larger still are rare enough to map.
    constexpr int kLargestHeapBlock = 32 << 20;
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    // Address space only: pages are given when first written.
    constexpr int kHeapStep = 32 << 20;
    mallopt(M_TOP_PAD, kHeapStep);
}
