#pragma once
// The encoder's bit writer: bits most significant first into 32-bit words (bit 31 is
// the first). It never writes past the end of its slot; a try that would is marked as
// overflowed and goes on being counted, so its size is still known.

#include <cstdint>

class KovaBitWriter {
public:
    void Begin(std::uint32_t* start, std::uint32_t* end) {
        m_start = m_cursor = start;
        m_end = end;
        m_acc = 0;
        m_pending = 0;
        m_words = 0;
        m_overflow = false;
    }

    // Appends the low count bits of value, count 1 to 32.
    void Put(std::uint32_t value, unsigned count) {
        m_acc = (m_acc << count) | (value & (~std::uint64_t{0} >> (64 - count)));
        m_pending += count;
        if (m_pending >= 32) {
            m_pending -= 32;
            Store(static_cast<std::uint32_t>(m_acc >> m_pending));
        }
    }

    // Completes the last word with zero bits.
    void Flush() {
        if (m_pending) {
            Store(static_cast<std::uint32_t>(m_acc << (32 - m_pending)));
            m_pending = 0;
        }
    }

    std::uint64_t BitsWritten() const { return std::uint64_t{m_words} * 32 + m_pending; }
    bool Overflowed() const { return m_overflow; }
    std::uint32_t* Start() const { return m_start; }

private:
    void Store(std::uint32_t word) {
        if (m_cursor < m_end)
            *m_cursor++ = word;
        else
            m_overflow = true;
        ++m_words;
    }

    std::uint32_t* m_start = nullptr;
    std::uint32_t* m_cursor = nullptr;
    std::uint32_t* m_end = nullptr;
    std::uint64_t m_acc = 0;
    unsigned m_pending = 0; // bits in m_acc not yet stored
    std::uint32_t m_words = 0;
    bool m_overflow = false;
};
