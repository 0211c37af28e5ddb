#pragma once
// Words that a resize leaves as they come rather than zeroing: for buffers made
// beforehand, so that no frame allocates, whose words are only read up to where they
// were written. Zeroing them would cost the thread that makes them a pass over memory
// that the threads using them write anyway.

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

template <class T> class ForOverwriteAllocator : public std::allocator<T> {
public:
    template <class U> struct rebind { using other = ForOverwriteAllocator<U>; };
    ForOverwriteAllocator() = default;
    template <class U> ForOverwriteAllocator(const ForOverwriteAllocator<U>&) noexcept {}

    // Default-initialised: nothing for the trivial types these hold.
    template <class U> void construct(U* place) noexcept { ::new (static_cast<void*>(place)) U; }
    template <class U, class... Args> void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};

using WordsForOverwrite = std::vector<std::uint32_t, ForOverwriteAllocator<std::uint32_t>>;
