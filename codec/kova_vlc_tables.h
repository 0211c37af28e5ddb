#pragma once
// The variable-length code tables of the KOVA bitstream: the zig-zag scan, the
// run-level codes (dct_coeff_next of MPEG-1 video, with end-of-block and escape),
// the DC size codes of image version 3, and the look-up forms that the encoder and
// the decoder derive from them.

#include <array>
#include <bit>
#include <cstdint>

#include "codec/kova_zigzag.h"

// One run-level code, without its sign bit.
struct KovaAcCode {
    std::uint8_t run;
    std::uint8_t level;
    std::uint8_t bits;
    std::uint16_t code;
};
inline constexpr int kKovaAcCodeCount = 111;
extern const KovaAcCode kKovaAcCodes[kKovaAcCodeCount];

inline constexpr int kKovaTableRuns = 32;
inline constexpr int kKovaTableLevels = 41; // largest table level + 1 (run 0)
// For each run below 32: the largest level the table holds, plus 1.
extern const std::uint8_t kKovaAcLevelLimit[kKovaTableRuns];

inline constexpr std::uint32_t kKovaEscapeCode = 0x1; // "000001"
inline constexpr unsigned kKovaEscapeBits = 6;

// DC size codes of version 3, indexed by size 0 to 8.
struct KovaDcSizeCode {
    std::uint8_t bits;
    std::uint8_t code;
};
extern const KovaDcSizeCode kKovaDcSizeLuma[9];
extern const KovaDcSizeCode kKovaDcSizeChroma[9];

// Encoder form of the DC codes of version 3: for every difference from the predictor
// (-255 to 255, the quarter levels lying within -128 to 127), its size code and then its
// size bits, packed as (bits << kKovaDcEncodeLengthBits) | length: one put writes both.
inline constexpr int kKovaDcDifferenceOffset = 255;
inline constexpr unsigned kKovaDcEncodeLengthBits = 5;
using KovaDcEncodeTable = std::array<std::uint32_t, 2 * kKovaDcDifferenceOffset + 1>;
const KovaDcEncodeTable& KovaDcEncodeLuma();
const KovaDcEncodeTable& KovaDcEncodeChroma();

// Encoder form: for every run a block can have (0 to 63) and every signed level that the
// quantiser gives (-512 to 511), the code of (run, |level|) with its sign bit, packed as
// (code << 13) | (slack << 7) | length (slack: see KovaEscapeSlack); kKovaEncodeEscape
// where the table has no code and the escape is taken. Two entries added hold the
// lengths and the slacks of both codes side by side, and a length field past 32 where
// either is an escape. By level, then run: the coder finds an entry without checking
// the level's range, and the codes of small levels lie together. Level 0 holds codes of
// no bits (0), which a coder may look up past a block's last code.
inline constexpr int kKovaEncodeRuns = 64;
inline constexpr int kKovaEncodeLevelOffset = 512; // level -512 at index 0
inline constexpr unsigned kKovaEncodeLevels = 2 * kKovaEncodeLevelOffset;
using KovaAcEncodeTable = std::array<std::array<std::uint32_t, kKovaEncodeRuns>, kKovaEncodeLevels>;
const KovaAcEncodeTable& KovaAcEncodeCodes();
// The packed code for a run of 0 to 63 and a level of -512 to 511 (not 0);
// kKovaEncodeEscape for the escape.
inline std::uint32_t KovaAcEncodeCode(const KovaAcEncodeTable& t, unsigned run,
                                      std::int32_t level) {
    return t[static_cast<std::uint32_t>(level + kKovaEncodeLevelOffset)][run];
}
inline constexpr unsigned kKovaEncodeLengthBits = 7;
inline constexpr std::uint32_t kKovaEncodeLengthMask = (1u << kKovaEncodeLengthBits) - 1;
inline constexpr unsigned kKovaEncodeSlackBits = 5;
// One bit clear between the slack and the code, for the sum of two slacks.
inline constexpr unsigned kKovaEncodeCodeShift = kKovaEncodeLengthBits + kKovaEncodeSlackBits + 1;
inline constexpr std::uint32_t kKovaEncodeEscape = 63;
inline unsigned KovaEncodeSlack(std::uint32_t e) {
    return (e >> kKovaEncodeLengthBits) & ((1u << kKovaEncodeSlackBits) - 1);
}

// Counting form, for tries that only need their size: for every run and level, the
// length of its code with the standard escape, plus kKovaCountCode, so that a sum of
// entries holds the bits below kKovaCountCode and the number of codes above, while the
// bits stay below kKovaCountCode (those of a macroblock's AC codes do). By level, then
// run, 64 entries a level. Level 0 counts nothing, and neither does run 63 of any
// level, which no code takes: a position past the last code of a block, looked up at
// level 0 with any run from -1 to 62, counts nothing.
inline constexpr std::uint32_t kKovaCountCode = 1u << 13;
using KovaAcCountTable = std::array<std::uint16_t, kKovaEncodeLevels * kKovaEncodeRuns>;
const KovaAcCountTable& KovaAcCountCodes();
// The entry of level 0 in the counting table: the entry of (run, level) is
// entry[level * 64 + run].
inline const std::uint16_t* KovaAcCountAtLevelZero(const KovaAcCountTable& t) {
    return t.data() + kKovaEncodeLevelOffset * kKovaEncodeRuns;
}

// The coder's forms by token (see KovaMacroblockTokens), in the encoder form above:
// the AC codes of levels -128 to 127 at level x 64 + run as KovaAcEncodeCodes holds them
// (level 0 with codes of no bits), then the last end of block of a macroblock and the DC
// codes, alone for its first block and with the end of the block before them for the
// others: in version 2 by the level's low 10 bits, in version 3 by the difference from
// the predictor (plus kKovaDcDifferenceOffset). Neither has slack.
inline constexpr int kKovaTokenLevels = 128; // AC levels -128 to 127
inline constexpr int kKovaTokenEob = kKovaTokenLevels * kKovaEncodeRuns;
inline constexpr int kKovaTokenDcV2 = kKovaTokenEob + 1;
inline constexpr int kKovaTokenEobDcV2 = kKovaTokenDcV2 + 1024;
inline constexpr int kKovaTokenDcChroma = kKovaTokenEobDcV2 + 1024;
inline constexpr int kKovaTokenEobDcChroma = kKovaTokenDcChroma + 2 * kKovaDcDifferenceOffset + 1;
inline constexpr int kKovaTokenEobDcLuma = kKovaTokenEobDcChroma + 2 * kKovaDcDifferenceOffset + 1;
inline constexpr int kKovaTokenEnd = kKovaTokenEobDcLuma + 2 * kKovaDcDifferenceOffset + 1;
inline constexpr int kKovaTokenFirst = -kKovaTokenLevels * kKovaEncodeRuns;
static_assert(kKovaTokenFirst >= -32768 && kKovaTokenEnd <= 32768, "tokens are 16-bit");
// The entry of token t at [t].
const std::uint32_t* KovaTokenCodes();
// The same in the counting form; the DC codes and ends count their bits only.
const std::uint16_t* KovaTokenCounts();

// Decoder tables: A holds every code that does not begin with eight zero bits (end of
// block, escape and 94 signed codes), B the 128 signed codes that do, stored without
// those eight zeros. Codes are left-aligned in 16 bits.
struct KovaDecodeEntry {
    std::uint16_t length;
    std::uint16_t word; // run-level word
    std::uint16_t zero;
    std::uint16_t code;
};
inline constexpr int kKovaDecodeTableASize = 96;
inline constexpr int kKovaDecodeTableBSize = 128;
const std::array<KovaDecodeEntry, kKovaDecodeTableASize>& KovaDecodeTableA();
const std::array<KovaDecodeEntry, kKovaDecodeTableBSize>& KovaDecodeTableB();
// DC size decode entries (the size as the word).
const std::array<KovaDecodeEntry, 9>& KovaDecodeDcLuma();
const std::array<KovaDecodeEntry, 9>& KovaDecodeDcChroma();

// Result of matching a code against the top of 16 peeked bits; length 0: no match.
struct KovaMatch {
    std::uint16_t length;
    std::uint16_t word;
};
// Reference matching: the first entry whose code equals the top length bits.
template <std::size_t N>
KovaMatch KovaMatchLinear(const std::array<KovaDecodeEntry, N>& table, std::uint32_t bits16) {
    for (const auto& e : table) {
        const std::uint32_t mask = (0xFFFFu << (16 - e.length)) & 0xFFFFu;
        if ((bits16 & mask) == e.code)
            return {e.length, e.word};
    }
    return {0, 0};
}
// Fast matching over the same tables, by the count of leading zero bits and the six
// bits after the first one bit (every code here fits that shape); the DC size codes,
// at most 8 bits, by their top 8 bits.
using KovaFastTable = std::array<KovaMatch, 17 * 64>;
using KovaDcTable = std::array<KovaMatch, 256>;
extern const KovaFastTable kKovaFastA;
extern const KovaFastTable kKovaFastB;
extern const KovaDcTable kKovaFastDcLuma;
extern const KovaDcTable kKovaFastDcChroma;

inline KovaMatch KovaMatchFast(const KovaFastTable& fast, std::uint32_t bits16) {
    const unsigned zeros =
        static_cast<unsigned>(std::countl_zero(static_cast<std::uint16_t>(bits16)));
    return fast[zeros * 64 + (((bits16 << (zeros + 1)) & 0xFFFFu) >> 10)];
}
// The codes of table A of up to 10 bits, unpacked, by the top 10 of 16 peeked bits; the
// decoder's first look-up, which finds most codes. Length 0: the code is longer (or
// not in table A) and the full matching decides.
struct KovaShortCode {
    std::uint8_t length;
    std::uint8_t run; // kKovaShortEob or kKovaShortEscape for those two codes
    std::int16_t level;
};
inline constexpr unsigned kKovaShortBits = 10;
inline constexpr std::uint8_t kKovaShortEob = 64;
inline constexpr std::uint8_t kKovaShortEscape = 65;
using KovaShortTable = std::array<KovaShortCode, 1u << kKovaShortBits>;
extern const KovaShortTable kKovaShortA;
inline const KovaShortCode& KovaMatchShort(std::uint32_t bits16) {
    return kKovaShortA[(bits16 >> (16 - kKovaShortBits)) & ((1u << kKovaShortBits) - 1)];
}

inline KovaMatch KovaMatchTableA(std::uint32_t bits16) {
    return KovaMatchFast(kKovaFastA, bits16);
}
inline KovaMatch KovaMatchTableB(std::uint32_t bits16) {
    return KovaMatchFast(kKovaFastB, bits16);
}
inline KovaMatch KovaMatchDcLuma(std::uint32_t bits16) {
    return kKovaFastDcLuma[(bits16 >> 8) & 0xFF];
}
inline KovaMatch KovaMatchDcChroma(std::uint32_t bits16) {
    return kKovaFastDcChroma[(bits16 >> 8) & 0xFF];
}

// A try at a finer scale gives every block levels at least as large, of the same signs,
// and non-zero wherever they were. Its codes can then still take fewer bits where a new
// level splits a run into shorter codes; with the standard escape, each entry of the
// encoder table carries what its code can lose that way (its slack), and this what an
// escape of each run can.
const std::array<std::uint8_t, kKovaEncodeRuns>& KovaEscapeSlack();
