#include "codec/dyn_array.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr std::uint32_t kGranule = 64;

// On a cache-line boundary. The kernel copies file data into a buffer several times
// slower when the buffer starts off a 32-byte boundary, as calloc's large blocks
// (page + 16) do: a frame read into one cost as much as a third of encoding it.
std::uint8_t* Allocate(std::uint32_t capacity, bool zeroed) {
    void* block = std::aligned_alloc(kGranule, capacity);
    if (block && zeroed)
        std::memset(block, 0, capacity);
    return static_cast<std::uint8_t*>(block);
}

// Rounds up to the allocation granule; 0 when that would not fit in 32 bits.
std::uint32_t RoundedCapacity(std::uint32_t size) {
    const std::uint64_t rounded = (static_cast<std::uint64_t>(size - 1) / kGranule + 1) * kGranule;
    return rounded > UINT32_MAX ? 0 : static_cast<std::uint32_t>(rounded);
}
} // namespace

CDynArray::CDynArray(std::uint32_t size) {
    Grow(size);
}

CDynArray::CDynArray(void* buffer, std::uint32_t size)
    : m_data(static_cast<std::uint8_t*>(buffer)), m_capacity(size), m_owns(0) {}

CDynArray::~CDynArray() {
    Release();
}

void CDynArray::Release() {
    if (m_owns && m_data)
        std::free(m_data);
    m_data = nullptr;
    m_capacity = 0;
    m_owns = 1;
}

bool CDynArray::Grow(std::uint32_t size) {
    return GrowTo(size, true);
}

bool CDynArray::GrowForOverwrite(std::uint32_t size) {
    return GrowTo(size, false);
}

bool CDynArray::GrowTo(std::uint32_t size, bool zeroed) {
    if (size > m_capacity) {
        Release();
        const std::uint32_t capacity = RoundedCapacity(size);
        if (capacity != 0) {
            m_data = Allocate(capacity, zeroed);
            if (m_data)
                m_capacity = capacity;
        }
        m_owns = 1;
    }
    return m_data != nullptr;
}

bool CDynArray::GrowCopy(std::uint32_t size) {
    if (size > m_capacity) {
        const std::uint32_t capacity = RoundedCapacity(size);
        std::uint8_t* block = capacity ? Allocate(capacity, true) : nullptr;
        if (!block) {
            Release(); // the old contents are lost; a later grow tries again
            return false;
        }
        if (m_data)
            std::memcpy(block, m_data, m_capacity);
        if (m_owns && m_data)
            std::free(m_data);
        m_data = block;
        m_capacity = capacity;
        m_owns = 1;
    }
    return m_data != nullptr;
}
