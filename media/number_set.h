#pragma once
// The set of frame numbers found for a sequence: numbers not below an origin, kept
// in 128-number chunks so that large or sparse numbers stay small.

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

// Bit k stands for base + k; every base is the origin plus a multiple of 128.
struct CNumberSetChunk {
    static constexpr int kNumbers = 128;

    std::int32_t base = 0;
    std::array<std::uint32_t, kNumbers / 32> words{};

    void Set(int k) { words[static_cast<std::size_t>(k / 32)] |= 1u << (k % 32); }
    // Members base, base + 1, ... up to the first missing one.
    int LeadingRun() const;
};

class CNumberSet {
public:
    // The origin is always a member.
    explicit CNumberSet(std::int32_t origin);
    virtual ~CNumberSet() = default;

    // Numbers below the origin (or beyond 32 bits) are left out; false only when no
    // chunk could be allocated for n.
    bool Add(long n);
    // Consecutive members counted from the origin up to the first missing number.
    std::uint32_t RunLength() const;

private:
    const CNumberSetChunk* ChunkOfBlock(std::int64_t block) const;

    std::int32_t m_origin;
    // In the order their first member was added; m_blocks finds a block's chunk.
    std::vector<CNumberSetChunk> m_chunks;
    std::unordered_map<std::int64_t, std::size_t> m_blocks;
};
