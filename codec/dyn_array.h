#pragma once
// Growable byte buffer in which frames, samples and bitstreams cross the program.
// It keeps no count of used bytes; its users carry that beside it.

#include <cstdint>

class CDynArray {
public:
    CDynArray() = default;
    explicit CDynArray(std::uint32_t size);
    // Wraps the caller's memory; it is never freed by the buffer.
    CDynArray(void* buffer, std::uint32_t size);
    virtual ~CDynArray();

    CDynArray(const CDynArray&) = delete;
    CDynArray& operator=(const CDynArray&) = delete;

    // Makes sure at least size bytes are held; old contents are discarded and new
    // bytes are zero.
    bool Grow(std::uint32_t size);
    // The same, with new bytes left as they come: for a buffer written whole before it
    // is read, which then spares the job's thread a pass over memory it never reads.
    bool GrowForOverwrite(std::uint32_t size);
    // The same, keeping the old contents.
    bool GrowCopy(std::uint32_t size);

    std::uint8_t* Data() const { return m_data; }
    std::uint32_t Capacity() const { return m_capacity; }
    bool Owns() const { return m_owns != 0; }

    template <class T> T* As() const { return reinterpret_cast<T*>(m_data); }

private:
    void Release();
    bool GrowTo(std::uint32_t size, bool zeroed);

    std::uint8_t* m_data = nullptr;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_owns = 1;
};
