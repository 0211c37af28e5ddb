/*
 * Stores numbers as bits in 128-number chunks and counts the unbroken run from the origin. Add
 * makes a chunk when a block gets its first number, and a map leads from block index to vector
 * position, so RunLength can walk blocks upward whatever order they arrived in.
 */
#include "media/number_set.h"

#include <bit>
#include <new>

int CNumberSetChunk::LeadingRun() const {
    int run = 0;
    for (std::uint32_t word : words) {
        if (word != UINT32_MAX)
            return run + std::countr_one(word);
        run += 32;
    }
    return run;
}

CNumberSet::CNumberSet(std::int32_t origin) : m_origin(origin) {
    // Block 0 is registered by hand, so the Add below finds it.
    m_chunks.push_back({origin, {}});
    m_blocks.emplace(0, 0);
    Add(origin);
}

bool CNumberSet::Add(long n) {
    if (n < m_origin || n > INT32_MAX)
        return true;
    const std::int64_t offset = static_cast<std::int64_t>(n) - m_origin;
    // With origin 1, number 130 has offset 129: block 1, bit 1.
    const std::int64_t block = offset / CNumberSetChunk::kNumbers;
    const int bit = static_cast<int>(offset % CNumberSetChunk::kNumbers);
    auto found = m_blocks.find(block);
    if (found == m_blocks.end()) {
        try {
            m_chunks.push_back(
                {static_cast<std::int32_t>(m_origin + block * CNumberSetChunk::kNumbers), {}});
            found = m_blocks.emplace(block, m_chunks.size() - 1).first;
        } catch (const std::bad_alloc&) {
            // If the map insertion threw after the push, the unmapped chunk is dropped again.
            if (m_chunks.size() > m_blocks.size())
                m_chunks.pop_back();
            return false;
        }
    }
    m_chunks[found->second].Set(bit);
    return true;
}

const CNumberSetChunk* CNumberSet::ChunkOfBlock(std::int64_t block) const {
    const auto found = m_blocks.find(block);
    return found == m_blocks.end() ? nullptr : &m_chunks[found->second];
}

std::uint32_t CNumberSet::RunLength() const {
    std::uint32_t total = 0;
    for (std::int64_t block = 0;; ++block) {
        const CNumberSetChunk* chunk = ChunkOfBlock(block);
        if (!chunk)
            return total;
        const int run = chunk->LeadingRun();
        total += static_cast<std::uint32_t>(run);
        // Only a full chunk lets the run continue: 128 + 2 gives 130.
        if (run != CNumberSetChunk::kNumbers)
            return total;
    }
}
