#include "platform/heap_setup.h"

#include <malloc.h>

void KeepLargeBlocksOnTheHeap() {
    // The most the allocator accepts; blocks larger still are rare enough to map.
    constexpr int kLargestHeapBlock = 32 << 20;
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
}
