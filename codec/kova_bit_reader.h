#pragma once
// The decoder's bit reader over 32-bit words (bit 31 first). It never reads outside
// its words: bits past the end read as 0, and Skip refuses to pass the end.

#include <cstdint>

class KovaBitReader {
public:
    void Begin(const std::uint32_t* words, std::uint32_t count) {
        m_words = words;
        m_count = count;
        m_total = std::uint64_t{count} * 32;
        m_pos = 0;
    }

    // The next n bits (0 to 32) without consuming them.
    std::uint32_t Peek(unsigned n) const {
        if (n == 0)
            return 0;
        const std::uint64_t i = m_pos >> 5;
        std::uint64_t w0 = 0, w1 = 0;
        if (i + 1 < m_count) { // the usual case: both words inside
            w0 = m_words[i];
            w1 = m_words[i + 1];
        } else if (i < m_count) {
            w0 = m_words[i];
        }
        const std::uint64_t window = ((w0 << 32) | w1) << (m_pos & 31);
        return static_cast<std::uint32_t>(window >> (64 - n));
    }

    std::uint32_t Get(unsigned n) {
        const std::uint32_t v = Peek(n);
        m_pos += n;
        return v;
    }

    // Consumes n bits when at least n remain before the end; otherwise nothing.
    bool Skip(unsigned n) {
        if (m_pos > m_total || m_total - m_pos < n)
            return false;
        m_pos += n;
        return true;
    }

private:
    const std::uint32_t* m_words = nullptr;
    std::uint32_t m_count = 0;
    std::uint64_t m_total = 0; // bits
    std::uint64_t m_pos = 0;   // bits consumed
};
