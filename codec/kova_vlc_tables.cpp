/*
 * Turns the literal code lists below into the look-up forms that the encoder, the size-only tries
 * and the decoder use. On the encoder side the run-level list fills one packed table by level and
 * run; the counting table, the escape slacks and the AC part of the token tables are then read out
 * of that table, so it is built first. On the decoder side the same list is split into two lists
 * of left-aligned codes, which are expanded into directly indexed arrays. The DC size codes go
 * both ways too. Derived tables live in function statics, so asking for one builds whatever it
 * depends on.
 */
#include "codec/kova_vlc_tables.h"

#include "codec/kova_bitstream.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

// dct_coeff_next of MPEG-1 video: run, level, code length, code (sign bit not included).
const KovaAcCode kKovaAcCodes[kKovaAcCodeCount] = {
    {0, 1, 2, 0b11},
    {0, 2, 4, 0b0100},
    {0, 3, 5, 0b00101},
    {0, 4, 7, 0b0000110},
    {0, 5, 8, 0b00100110},
    {0, 6, 8, 0b00100001},
    {0, 7, 10, 0b0000001010},
    {0, 8, 12, 0b000000011101},
    {0, 9, 12, 0b000000011000},
    {0, 10, 12, 0b000000010011},
    {0, 11, 12, 0b000000010000},
    {0, 12, 13, 0b0000000011010},
    {0, 13, 13, 0b0000000011001},
    {0, 14, 13, 0b0000000011000},
    {0, 15, 13, 0b0000000010111},
    {0, 16, 14, 0b00000000011111},
    {0, 17, 14, 0b00000000011110},
    {0, 18, 14, 0b00000000011101},
    {0, 19, 14, 0b00000000011100},
    {0, 20, 14, 0b00000000011011},
    {0, 21, 14, 0b00000000011010},
    {0, 22, 14, 0b00000000011001},
    {0, 23, 14, 0b00000000011000},
    {0, 24, 14, 0b00000000010111},
    {0, 25, 14, 0b00000000010110},
    {0, 26, 14, 0b00000000010101},
    {0, 27, 14, 0b00000000010100},
    {0, 28, 14, 0b00000000010011},
    {0, 29, 14, 0b00000000010010},
    {0, 30, 14, 0b00000000010001},
    {0, 31, 14, 0b00000000010000},
    {0, 32, 15, 0b000000000011000},
    {0, 33, 15, 0b000000000010111},
    {0, 34, 15, 0b000000000010110},
    {0, 35, 15, 0b000000000010101},
    {0, 36, 15, 0b000000000010100},
    {0, 37, 15, 0b000000000010011},
    {0, 38, 15, 0b000000000010010},
    {0, 39, 15, 0b000000000010001},
    {0, 40, 15, 0b000000000010000},
    {1, 1, 3, 0b011},
    {1, 2, 6, 0b000110},
    {1, 3, 8, 0b00100101},
    {1, 4, 10, 0b0000001100},
    {1, 5, 12, 0b000000011011},
    {1, 6, 13, 0b0000000010110},
    {1, 7, 13, 0b0000000010101},
    {1, 8, 15, 0b000000000011111},
    {1, 9, 15, 0b000000000011110},
    {1, 10, 15, 0b000000000011101},
    {1, 11, 15, 0b000000000011100},
    {1, 12, 15, 0b000000000011011},
    {1, 13, 15, 0b000000000011010},
    {1, 14, 15, 0b000000000011001},
    {1, 15, 16, 0b0000000000010011},
    {1, 16, 16, 0b0000000000010010},
    {1, 17, 16, 0b0000000000010001},
    {1, 18, 16, 0b0000000000010000},
    {2, 1, 4, 0b0101},
    {2, 2, 7, 0b0000100},
    {2, 3, 10, 0b0000001011},
    {2, 4, 12, 0b000000010100},
    {2, 5, 13, 0b0000000010100},
    {3, 1, 5, 0b00111},
    {3, 2, 8, 0b00100100},
    {3, 3, 12, 0b000000011100},
    {3, 4, 13, 0b0000000010011},
    {4, 1, 5, 0b00110},
    {4, 2, 10, 0b0000001111},
    {4, 3, 12, 0b000000010010},
    {5, 1, 6, 0b000111},
    {5, 2, 10, 0b0000001001},
    {5, 3, 13, 0b0000000010010},
    {6, 1, 6, 0b000101},
    {6, 2, 12, 0b000000011110},
    {6, 3, 16, 0b0000000000010100},
    {7, 1, 6, 0b000100},
    {7, 2, 12, 0b000000010101},
    {8, 1, 7, 0b0000111},
    {8, 2, 12, 0b000000010001},
    {9, 1, 7, 0b0000101},
    {9, 2, 13, 0b0000000010001},
    {10, 1, 8, 0b00100111},
    {10, 2, 13, 0b0000000010000},
    {11, 1, 8, 0b00100011},
    {11, 2, 16, 0b0000000000011010},
    {12, 1, 8, 0b00100010},
    {12, 2, 16, 0b0000000000011001},
    {13, 1, 8, 0b00100000},
    {13, 2, 16, 0b0000000000011000},
    {14, 1, 10, 0b0000001110},
    {14, 2, 16, 0b0000000000010111},
    {15, 1, 10, 0b0000001101},
    {15, 2, 16, 0b0000000000010110},
    {16, 1, 10, 0b0000001000},
    {16, 2, 16, 0b0000000000010101},
    {17, 1, 12, 0b000000011111},
    {18, 1, 12, 0b000000011010},
    {19, 1, 12, 0b000000011001},
    {20, 1, 12, 0b000000010111},
    {21, 1, 12, 0b000000010110},
    {22, 1, 13, 0b0000000011111},
    {23, 1, 13, 0b0000000011110},
    {24, 1, 13, 0b0000000011101},
    {25, 1, 13, 0b0000000011100},
    {26, 1, 13, 0b0000000011011},
    {27, 1, 16, 0b0000000000011111},
    {28, 1, 16, 0b0000000000011110},
    {29, 1, 16, 0b0000000000011101},
    {30, 1, 16, 0b0000000000011100},
    {31, 1, 16, 0b0000000000011011},
};

// Written out by hand from kKovaAcCodes, so a change to the largest level of a run must be made
// here as well. Run 1 ends at level 18, hence 19; runs 17 to 31 hold level 1 alone, hence 2.
const std::uint8_t kKovaAcLevelLimit[kKovaTableRuns] = {
    41, 19, 6, 5, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, //
    3,  2,  2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, //
};

// dct_dc_size_luminance and dct_dc_size_chrominance of MPEG-1 video.
const KovaDcSizeCode kKovaDcSizeLuma[9] = {
    {3, 0b100},  {2, 0b00},    {2, 0b01},     {3, 0b101},     {3, 0b110},
    {4, 0b1110}, {5, 0b11110}, {6, 0b111110}, {7, 0b1111110},
};
const KovaDcSizeCode kKovaDcSizeChroma[9] = {
    {2, 0b00},    {2, 0b01},     {2, 0b10},      {3, 0b110},      {4, 0b1110},
    {5, 0b11110}, {6, 0b111110}, {7, 0b1111110}, {8, 0b11111110},
};

namespace {

// Needs bits between 1 and 16, since a longer code would make the shift count wrap. The 6-bit
// escape code 1 becomes 0x0400.
constexpr std::uint16_t LeftAligned(std::uint32_t code, unsigned bits) {
    return static_cast<std::uint16_t>(code << (16 - bits));
}

// The run takes the bits above the low ten, and the level is kept in those ten as two's
// complement: run 1 with level -1 gives 0x07FF.
constexpr std::uint16_t RunLevelWord(int run, int level) {
    return static_cast<std::uint16_t>((run << 10) | (level & 0x3FF));
}

// Both signs of one table code, as decode entries with the code length given.
constexpr void AddSigned(KovaDecodeEntry*& out, const KovaAcCode& c, unsigned dropZeros) {
    // One more for the sign bit, less the zeros that the caller has already consumed: a 16-bit
    // code stored without its eight zeros takes 16 + 1 - 8 = 9 bits.
    const unsigned bits = c.bits + 1 - dropZeros;
    for (int sign = 0; sign < 2; ++sign) {
        // The sign is the last bit sent, 1 for negative. Run 0, level 1 (code 11) gives 110 for +1
        // and 111 for -1, left-aligned as 0xC000 and 0xE000.
        const std::uint32_t code = ((std::uint32_t{c.code} << 1) | sign) & ((1u << bits) - 1);
        *out++ = {static_cast<std::uint16_t>(bits), RunLevelWord(c.run, sign ? -c.level : c.level),
                  0, LeftAligned(code, bits)};
    }
}

// Tells by length alone, which holds for this list: its codes of 13 bits or more, sign not
// counted, begin with at least eight zeros, and its 12-bit codes with at most seven. A new code
// must keep to this, or it lands in the wrong decode table.
constexpr bool BeginsWithEightZeros(const KovaAcCode& c) {
    return c.bits + 1 >= 8 + 6;
}

template <std::size_t N>
std::array<KovaDecodeEntry, 9> DcEntries(const KovaDcSizeCode (&codes)[N]) {
    // The word of an entry is the size itself, 0 to 8, not a run-level word, so a match yields the
    // number of difference bits that follow.
    std::array<KovaDecodeEntry, 9> t{};
    for (std::uint16_t s = 0; s < 9; ++s)
        t[s] = {codes[s].bits, s, 0, LeftAligned(codes[s].code, codes[s].bits)};
    return t;
}

// The cast matters: without it the zeros would be counted over 32 bits. A value of 0 gives 16,
// which is why a fast table has 17 rows of 64.
unsigned LeadingZeros16(std::uint32_t v) {
    return static_cast<unsigned>(std::countl_zero(static_cast<std::uint16_t>(v)));
}

// Shifts out the leading zeros and the first one bit, then keeps the next six bits. For 0xC000,
// with no leading zeros, this gives 100000, or 32.
unsigned SixAfterOne(std::uint32_t v, unsigned zeros) {
    return ((v << (zeros + 1)) & 0xFFFFu) >> 10;
}

template <std::size_t N> KovaFastTable BuildFast(const std::array<KovaDecodeEntry, N>& table) {
    KovaFastTable fast{};
    for (const auto& e : table) {
        // Each code must contain a one bit within its length, or the subtraction for rest would
        // wrap.
        const unsigned zeros = LeadingZeros16(e.code);
        const unsigned rest = e.length - zeros - 1; // at most 6 for every code here
        const unsigned first = SixAfterOne(e.code, zeros);
        // Bits past the end of the code may have any value, so the code fills every slot that
        // shares its beginning. Code 110 has two bits after its first one: it starts at slot 32
        // and fills 16, up to 47. Slots that no code reaches keep length 0, meaning no match.
        for (unsigned i = 0; i < (1u << (6 - rest)); ++i)
            fast[zeros * 64 + first + i] = {e.length, e.word};
    }
    return fast;
}

// DC size codes are at most 8 bits: one entry for every value of the top 8 bits.
KovaDcTable BuildDc(const std::array<KovaDecodeEntry, 9>& table) {
    // The linear matcher decides each slot, so both ways of matching agree. The luma code 100
    // fills 0x80 to 0x9F with size 0. Top bits that match nothing also give word 0, so only length
    // 0 tells them from size 0.
    KovaDcTable t{};
    for (unsigned top = 0; top < 256; ++top)
        t[top] = KovaMatchLinear(table, top << 8);
    return t;
}

constexpr int kFewestLevels = kKovaTableLevels; // magnitudes 1 to 40, then larger
using FewestBits = std::array<std::array<unsigned, kFewestLevels + 1>, kKovaEncodeRuns>;

// fewest[r][m]: the fewest bits that a code of run r and magnitude m (kFewestLevels: any
// magnitude past the table) can become when levels only grow and zeros may turn into
// levels: the level grown (any magnitude from m up, same run), or the run split by a new
// level after a run of a, which costs at least the fewest bits of any code of run a.
// bits(r, m) gives the bits of a code as it stands, the shorter of the two signs.
template <class Bits> FewestBits Fewest(const Bits& bits) {
    // Runs must go upwards, because a split of run r reads the finished rows of shorter runs.
    FewestBits fewest{};
    for (int r = 0; r < kKovaEncodeRuns; ++r) {
        unsigned grown = bits(r, kFewestLevels);
        // Going down in magnitude lets grown gather the cheapest code of this run at m or above,
        // starting from the bits of a magnitude past the table.
        for (int m = kFewestLevels; m >= 1; --m) {
            grown = std::min(grown, bits(r, m));
            unsigned best = grown;
            // A new level after a zeros leaves r - 1 - a zeros before the old level, since it
            // takes one position itself. Run 2, level 5 takes 14 bits as it stands, but split at a
            // = 1 it becomes run 1, level 1 (4 bits) and run 0, level 5 (9 bits), 13 in all.
            for (int a = 0; a < r; ++a)
                best = std::min(best, fewest[a][1] + fewest[r - 1 - a][m]);
            fewest[r][m] = best;
        }
    }
    return fewest;
}

constexpr unsigned kStandardEscape = kKovaEscapeBits + kKovaEscapeWordBits;

// The escape mark is no length and has to be tested first. The mask drops code and slack, so the
// result is the same before and after the slacks are put in.
unsigned EncodeLength(std::uint32_t e) {
    return e == kKovaEncodeEscape ? kStandardEscape : e & kKovaEncodeLengthMask;
}

// The table's codes with the standard escape, the shorter sign of each.
FewestBits FewestOf(const KovaAcEncodeTable& t) {
    // Magnitudes from kFewestLevels up have no code and share one row. Below that, a pair missing
    // from the table also comes out as an escape, through EncodeLength.
    return Fewest([&t](int r, int m) {
        if (m >= kFewestLevels)
            return kStandardEscape;
        return std::min(EncodeLength(KovaAcEncodeCode(t, r, m)),
                        EncodeLength(KovaAcEncodeCode(t, r, -m)));
    });
}

} // namespace

// The reference stays valid for the life of the program. The table takes 1024 x 64 entries of 4
// bytes, 256 KiB.
const KovaAcEncodeTable& KovaAcEncodeCodes() {
    // Built in place: it is too large for the stack.
    static KovaAcEncodeTable t;
    static const bool built = [] {
        // Marks everything as an escape first, so that only pairs with a code need writing later.
        // Level 0 is skipped and keeps the zeros of static storage, its codes of no bits.
        for (int level = -kKovaEncodeLevelOffset; level < kKovaEncodeLevelOffset; ++level)
            if (level != 0)
                t[static_cast<unsigned>(level + kKovaEncodeLevelOffset)].fill(kKovaEncodeEscape);
        for (const auto& c : kKovaAcCodes)
            for (std::uint32_t sign = 0; sign < 2; ++sign) {
                const int level = sign ? -int{c.level} : int{c.level};
                // The sign goes below the code, as it is sent. Run 0, level -1 becomes code 111
                // with length 3, packed as 0xE003.
                const std::uint32_t code = (std::uint32_t{c.code} << 1) | sign;
                t[static_cast<unsigned>(level + kKovaEncodeLevelOffset)][c.run] =
                    (code << kKovaEncodeCodeShift) | (c.bits + 1u);
            }
        // Must wait until all codes are in: a pair still marked as an escape would count as too
        // long and make the slacks wrong.
        const FewestBits fewest = FewestOf(t);
        for (int r = 0; r < kKovaEncodeRuns; ++r)
            for (int level = 1 - kKovaTableLevels; level < kKovaTableLevels; ++level) {
                std::uint32_t& e = t[static_cast<unsigned>(level + kKovaEncodeLevelOffset)]
                                    [static_cast<unsigned>(r)];
                // The slack is the present length less the fewest bits; it cannot go below zero,
                // as the code itself is among the candidates. Run 2, level 5 gets 14 - 13 = 1. No
                // code here is longer than 17 bits, so the slack fits its five bits, which are
                // still clear for the OR.
                if (level != 0 && e != kKovaEncodeEscape)
                    e |= (EncodeLength(e) - fewest[r][level < 0 ? -level : level])
                         << kKovaEncodeLengthBits;
            }
        return true;
    }();
    (void)built;
    return t;
}

const KovaAcCountTable& KovaAcCountCodes() {
    static const KovaAcCountTable table = [] {
        const KovaAcEncodeTable& codes = KovaAcEncodeCodes();
        KovaAcCountTable t{};
        // Run 63 is left at zero below, which is harmless only as long as no coded position can
        // have that run.
        static_assert(kKovaLastCodedPosition < kKovaEncodeRuns - 1);
        // Run 0, level 1 gets 8192 + 3 = 8195: one code of three bits. Run -1 at level 0 lands on
        // run 63 of level -1, which the inner loop leaves at 0.
        for (int level = -kKovaEncodeLevelOffset; level < kKovaEncodeLevelOffset; ++level)
            for (int run = 0; run < kKovaEncodeRuns - 1; ++run)
                if (level != 0)
                    t[static_cast<std::size_t>((level + kKovaEncodeLevelOffset) * kKovaEncodeRuns +
                                               run)] =
                        static_cast<std::uint16_t>(kKovaCountCode +
                                                   EncodeLength(KovaAcEncodeCode(
                                                       codes, static_cast<unsigned>(run), level)));
        return t;
    }();
    return table;
}

const std::array<std::uint8_t, kKovaEncodeRuns>& KovaEscapeSlack() {
    static const auto slack = [] {
        const KovaAcEncodeTable& t = KovaAcEncodeCodes();
        const FewestBits fewest = FewestOf(t);
        std::array<std::uint8_t, kKovaEncodeRuns> s{};
        // The subtractions cannot wrap, since the search for the fewest bits starts from the
        // escape's own length. The largest loss over the escaping magnitudes is kept, so the
        // figure is an upper bound for the whole run.
        for (int r = 0; r < kKovaEncodeRuns; ++r) {
            // Every magnitude that this run escapes: one the table holds at a shorter run
            // can become a short code there.
            unsigned most = kStandardEscape - fewest[r][kFewestLevels];
            for (int m = 1; m < kFewestLevels; ++m)
                if (KovaAcEncodeCode(t, r, m) == kKovaEncodeEscape ||
                    KovaAcEncodeCode(t, r, -m) == kKovaEncodeEscape)
                    most = std::max(most, kStandardEscape - fewest[r][m]);
            s[static_cast<unsigned>(r)] = static_cast<std::uint8_t>(most);
        }
        return s;
    }();
    return slack;
}

namespace {

KovaDcEncodeTable DcEncodeTable(const KovaDcSizeCode (&sizes)[9]) {
    KovaDcEncodeTable t{};
    for (int diff = -kKovaDcDifferenceOffset; diff <= kKovaDcDifferenceOffset; ++diff) {
        // The size is the number of bits in the magnitude: 0 for no difference, 8 for 255, the
        // last index of the size codes.
        const auto size =
            static_cast<unsigned>(std::bit_width(static_cast<unsigned>(std::abs(diff))));
        // A negative difference is sent as diff + 2^size - 1, which has its top bit clear.
        const auto bits = static_cast<std::uint32_t>(diff > 0 ? diff : diff + (1 << size) - 1);
        // For luma, -3 has size 2 and bits -3 + 4 - 1 = 0, so code 01 is followed by 00: value 4,
        // length 4, packed as 132. A difference of 0 sends the size code alone.
        const KovaDcSizeCode& code = sizes[size];
        t[static_cast<unsigned>(diff + kKovaDcDifferenceOffset)] =
            (((std::uint32_t{code.code} << size) | bits) << kKovaDcEncodeLengthBits) |
            (code.bits + size);
    }
    return t;
}

} // namespace

const KovaDcEncodeTable& KovaDcEncodeLuma() {
    static const KovaDcEncodeTable table = DcEncodeTable(kKovaDcSizeLuma);
    return table;
}

const KovaDcEncodeTable& KovaDcEncodeChroma() {
    static const KovaDcEncodeTable table = DcEncodeTable(kKovaDcSizeChroma);
    return table;
}

namespace {

// The tokens' table of a form: the AC entries by level and run as ac gives them, and the
// ends of block and DC codes by what dc makes of their (bits << 5) | length.
template <class Entry, class Ac, class Dc> const Entry* TokenTable(Ac ac, Dc dc) {
    // One array for each instantiation, filled again at each call; callers keep the returned
    // pointer in a static so that this happens once.
    static std::array<Entry, kKovaTokenEnd - kKovaTokenFirst> t{};
    // kKovaTokenFirst is negative, so this points into the array, at token 0, and negative tokens
    // index backwards from it. Level -2 with run 3 is token -125.
    Entry* at = t.data() - kKovaTokenFirst;
    for (int level = -kKovaTokenLevels; level < kKovaTokenLevels; ++level)
        for (int run = 0; run < kKovaEncodeRuns; ++run)
            at[level * kKovaEncodeRuns + run] = ac(run, level);
    constexpr std::uint32_t kLength = (1u << kKovaDcEncodeLengthBits) - 1;
    // Puts the end of block directly above the bits of e and adds its length to the length field.
    // With a 3-bit code, the end of block starts at bit 5 + 3 = 8.
    auto withEob = [](std::uint32_t e) {
        return ((kKovaEobCode << (kKovaDcEncodeLengthBits + (e & kLength))) | e) + kKovaEobBits;
    };
    at[kKovaTokenEob] = dc((kKovaEobCode << kKovaDcEncodeLengthBits) | kKovaEobBits);
    for (std::uint32_t bits = 0; bits < 1024; ++bits) {
        const std::uint32_t e = (bits << kKovaDcEncodeLengthBits) | kKovaDcBits;
        at[kKovaTokenDcV2 + bits] = dc(e);
        at[kKovaTokenEobDcV2 + bits] = dc(withEob(e));
    }
    // Here d is already the difference plus its offset, so it indexes the DC tables unchanged.
    // Luma gets no range without an end of block before it; only chroma has one.
    for (int d = 0; d <= 2 * kKovaDcDifferenceOffset; ++d) {
        at[kKovaTokenDcChroma + d] = dc(KovaDcEncodeChroma()[static_cast<std::size_t>(d)]);
        at[kKovaTokenEobDcChroma + d] =
            dc(withEob(KovaDcEncodeChroma()[static_cast<std::size_t>(d)]));
        at[kKovaTokenEobDcLuma + d] = dc(withEob(KovaDcEncodeLuma()[static_cast<std::size_t>(d)]));
    }
    return at;
}

} // namespace

const std::uint32_t* KovaTokenCodes() {
    static const std::uint32_t* const table = TokenTable<std::uint32_t>(
        [](int run, int level) {
            return KovaAcEncodeCode(KovaAcEncodeCodes(), static_cast<unsigned>(run), level);
        },
        [](std::uint32_t e) {
            // Moves the code from above a 5-bit length to above the length, slack and spare bit of
            // the encoder form, leaving the slack 0. Chroma difference 1 is code 011: 99 becomes
            // (3 << 13) | 3.
            return ((e >> kKovaDcEncodeLengthBits) << kKovaEncodeCodeShift) |
                   (e & ((1u << kKovaDcEncodeLengthBits) - 1));
        });
    return table;
}

const std::uint16_t* KovaTokenCounts() {
    static const std::uint16_t* const table = TokenTable<std::uint16_t>(
        [](int run, int level) {
            return KovaAcCountAtLevelZero(KovaAcCountCodes())[level * kKovaEncodeRuns + run];
        },
        [](std::uint32_t e) {
            // Without kKovaCountCode, a DC code or end of block adds to the bits of a sum but not
            // to its number of codes.
            return static_cast<std::uint16_t>(e & ((1u << kKovaDcEncodeLengthBits) - 1));
        });
    return table;
}

const std::array<KovaDecodeEntry, kKovaDecodeTableASize>& KovaDecodeTableA() {
    static const auto table = [] {
        std::array<KovaDecodeEntry, kKovaDecodeTableASize> t{};
        // These two come first and are followed by both signs of 47 codes, which makes the 96
        // entries. The writes are not bounds-checked, so the table size must follow any change to
        // the code list.
        t[0] = {kKovaEobBits, kKovaEobWord, 0, LeftAligned(kKovaEobCode, kKovaEobBits)};
        t[1] = {kKovaEscapeBits, kKovaEscapeWord, 0, LeftAligned(kKovaEscapeCode, kKovaEscapeBits)};
        KovaDecodeEntry* out = &t[2];
        for (const auto& c : kKovaAcCodes)
            if (!BeginsWithEightZeros(c))
                AddSigned(out, c, 0);
        return t;
    }();
    return table;
}

const std::array<KovaDecodeEntry, kKovaDecodeTableBSize>& KovaDecodeTableB() {
    static const auto table = [] {
        // Whoever matches here must have consumed the eight zeros already, and the lengths do not
        // include them. Dropping them brings the longest code from 17 bits to 9, within the 16
        // that are peeked.
        std::array<KovaDecodeEntry, kKovaDecodeTableBSize> t{};
        KovaDecodeEntry* out = t.data();
        for (const auto& c : kKovaAcCodes)
            if (BeginsWithEightZeros(c))
                AddSigned(out, c, 8);
        return t;
    }();
    return table;
}

const std::array<KovaDecodeEntry, 9>& KovaDecodeDcLuma() {
    static const auto table = DcEntries(kKovaDcSizeLuma);
    return table;
}

const std::array<KovaDecodeEntry, 9>& KovaDecodeDcChroma() {
    static const auto table = DcEntries(kKovaDcSizeChroma);
    return table;
}

// Built once at start-up (from the tables above, which their functions build on first
// use), so that the per-code look-ups carry no initialisation guard.
const KovaFastTable kKovaFastA = BuildFast(KovaDecodeTableA());
// Like the other tables defined from here on, this is filled during start-up, so initialisers of
// globals in other source files must not rely on it.
const KovaShortTable kKovaShortA = [] {
    KovaShortTable t{};
    for (const auto& e : KovaDecodeTableA()) {
        if (e.length > kKovaShortBits)
            continue;
        // Flipping bit 9 and taking 0x200 away extends the sign of the 10-bit level: 0x3FF becomes
        // 0x1FF, then -1.
        KovaShortCode c{static_cast<std::uint8_t>(e.length),
                        static_cast<std::uint8_t>(e.word >> 10),
                        static_cast<std::int16_t>(((e.word & 0x3FF) ^ 0x200) - 0x200)};
        // The words of these two codes are marks, not a run and level, so the unpacked values are
        // replaced by run numbers above 63, which no real run reaches.
        if (e.word == kKovaEobWord)
            c = {static_cast<std::uint8_t>(e.length), kKovaShortEob, 0};
        else if (e.word == kKovaEscapeWord)
            c = {static_cast<std::uint8_t>(e.length), kKovaShortEscape, 0};
        const unsigned first = e.code >> (16 - kKovaShortBits);
        // The code fills each value of the ten bits that begins with it: 110 starts at 768 and
        // fills 128 slots, up to 895.
        for (unsigned i = 0; i < (1u << (kKovaShortBits - e.length)); ++i)
            t[first + i] = c;
    }
    return t;
}();
const KovaFastTable kKovaFastB = BuildFast(KovaDecodeTableB());
const KovaDcTable kKovaFastDcLuma = BuildDc(KovaDecodeDcLuma());
const KovaDcTable kKovaFastDcChroma = BuildDc(KovaDecodeDcChroma());
