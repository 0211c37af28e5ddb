#pragma once
// An allocator whose blocks start on a cache line. The kernel copies file data into a
// buffer several times slower when the buffer starts off a 32-byte boundary, and the
// default allocator's large blocks start 16 bytes into a page.

#include <cstddef>
#include <new>

inline constexpr std::size_t kCacheLineBytes = 64;

template <class T> struct CacheLineAllocator {
    using value_type = T;
    CacheLineAllocator() = default;
    template <class U> CacheLineAllocator(const CacheLineAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{kCacheLineBytes}));
    }
    void deallocate(T* p, std::size_t) noexcept {
        ::operator delete (p, std::align_val_t{kCacheLineBytes});
    }
    template <class U> bool operator==(const CacheLineAllocator<U>&) const noexcept { return true; }
};
