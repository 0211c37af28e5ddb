#pragma once
// The encoder's bit writer: bits most significant first into 32-bit words (bit 31 is
// the first). It never writes past the end of its slot; a try that would is marked as
// overflowed and goes on being counted, so its size is still known.

#include <cstdint>
#include <cstring>

class KovaBitWriter {
public:
    void Begin(std::uint32_t* start, std::uint32_t* end) {
        m_start = start;
        m_capacity = static_cast<std::uint64_t>(end - start);
        m_acc = 0;
        m_bits = 0;
    }

    // Appends value as count bits (0 to 32); value must fit in them. Without branches:
    // the word in progress is stored every time and stays in place until it is complete.
    // Only the count of bits is kept: the word and the bits in progress follow from it.
    void Put(std::uint32_t value, unsigned count) {
        const std::uint64_t word = m_bits >> 5;
        m_acc = (m_acc << count) | value;
        m_bits += count;
        *Target(word) = static_cast<std::uint32_t>(m_acc >> (m_bits & 31));
    }

    // The same where HasRoom has said that the words to come fit the slot.
    void PutInRoom(std::uint32_t value, unsigned count) {
        const std::uint64_t word = m_bits >> 5;
        m_acc = (m_acc << count) | value;
        m_bits += count;
        m_start[word] = static_cast<std::uint32_t>(m_acc >> (m_bits & 31));
    }
    bool HasRoom(std::uint64_t words) const {
        const std::uint64_t written = m_bits >> 5;
        return written < m_capacity && m_capacity - written > words;
    }

    // Appends everything another writer has written, bit for bit.
    void Append(const KovaBitWriter& other) {
        const std::uint64_t n = other.m_bits >> 5;
        if (HasRoom(n + 1)) {
            // Word by word: the bits in progress, then the first bits of each word.
            std::uint32_t* out = m_start + (m_bits >> 5);
            const std::uint64_t pending = m_bits & 31;
            if (pending == 0) {
                std::memcpy(out, other.m_start, n * sizeof(std::uint32_t));
            } else {
                std::uint64_t acc = m_acc;
                for (std::uint64_t i = 0; i < n; ++i) {
                    const std::uint32_t w = other.m_start[i];
                    out[i] = static_cast<std::uint32_t>((acc << (32 - pending)) | (w >> pending));
                    acc = w;
                }
                m_acc = acc;
            }
            m_bits += n * 32;
        } else {
            for (std::uint64_t i = 0; i < n; ++i)
                Put(other.m_start[i], 32);
        }
        const auto otherPending = static_cast<unsigned>(other.m_bits & 31);
        if (otherPending)
            Put(static_cast<std::uint32_t>(other.m_acc) & (~0u >> (32 - otherPending)),
                otherPending);
    }

    // Completes the last word with zero bits.
    void Flush() {
        const auto pending = static_cast<unsigned>(m_bits & 31);
        if (pending) {
            *Target(m_bits >> 5) = static_cast<std::uint32_t>(m_acc << (32 - pending));
            m_bits += 32 - pending;
        }
    }

    std::uint64_t BitsWritten() const { return m_bits; }
    bool Overflowed() const { return (m_bits >> 5) > m_capacity; }
    std::uint32_t* Start() const { return m_start; }

private:
    // The words past the end go to a word of the thread's own, outside the writer: were
    // it a member, its address would be taken and the writer could not live in registers.
    std::uint32_t* Target(std::uint64_t word) {
        static thread_local std::uint32_t spill;
        return word < m_capacity ? m_start + word : &spill;
    }

    // The counts are 64-bit so that the stores of 32-bit words cannot alias them and the
    // compiler may keep them in registers.
    std::uint32_t* m_start = nullptr;
    std::uint64_t m_capacity = 0; // words
    std::uint64_t m_acc = 0;
    std::uint64_t m_bits = 0; // written so far
};

// Stands in for the writer where only the size of a try is wanted.
class KovaBitCounter {
public:
    void Put(std::uint32_t, unsigned count) { m_bits += count; }
    void PutInRoom(std::uint32_t, unsigned count) { m_bits += count; }
    void Add(std::uint64_t bits) { m_bits += bits; }
    bool HasRoom(std::uint64_t) const { return true; }
    std::uint64_t BitsWritten() const { return m_bits; }

private:
    std::uint64_t m_bits = 0;
};
