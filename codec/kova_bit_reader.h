#pragma once
// The decoder's bit reader over 32-bit words (bit 31 first). It never reads outside
// its words: bits past the end read as 0, and Skip refuses to pass the end.
//
// The next bits wait left-aligned in a 64-bit buffer that always holds more than 32 of
// them, so a peek is one shift; a word is loaded, and the end checked, once every 32
// bits rather than at every code.

#include <cstdint>

class KovaBitReader {
public:
    void Begin(const std::uint32_t* words, std::uint32_t count) {
        m_words = words;
        m_count = count;
        m_left = std::int64_t{count} * 32;
        m_buffer = 0;
        m_buffered = 0;
        m_next = 0;
        Load();
        Load();
    }

    // The next n bits (0 to 32) without consuming them.
    std::uint32_t Peek(unsigned n) const {
        return n == 0 ? 0 : static_cast<std::uint32_t>(m_buffer >> (64 - n));
    }

    // The next n bits (0 to 32), consumed.
    std::uint32_t Get(unsigned n) {
        const std::uint32_t v = Peek(n);
        Consume(n);
        return v;
    }

    // Consumes n bits (at most 32) when at least n remain before the end; otherwise
    // nothing.
    bool Skip(unsigned n) {
        if (m_left < static_cast<std::int64_t>(n))
            return false;
        Consume(n);
        return true;
    }

private:
    void Consume(unsigned n) {
        m_left -= n;
        m_buffer <<= n;
        m_buffered -= n;
        if (m_buffered <= 32)
            Load();
    }
    // One more word behind the buffered bits; words past the end are zeros.
    void Load() {
        const std::uint64_t w = m_next < m_count ? m_words[m_next] : 0;
        m_buffer |= w << (32 - m_buffered);
        m_buffered += 32;
        ++m_next;
    }

    // All 64-bit, so that the decoder's stores of 32-bit values cannot be taken to
    // change them.
    const std::uint32_t* m_words = nullptr;
    std::uint64_t m_count = 0;
    std::int64_t m_left = 0; // bits before the end; negative once reads have passed it
    std::uint64_t m_buffer = 0;
    std::uint64_t m_buffered = 0; // bits in the buffer, more than 32 between calls
    std::uint64_t m_next = 0;     // next word to load
};
