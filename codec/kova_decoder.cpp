// The decoder half of CKovaEngine. It never trusts the stream: reads past the end
// give zero bits, a block keeps at most the words that can place a level, and the
// first code that matches nothing ends the frame with one warning.
#include "codec/kova_engine.h"

#include "codec/kova_blocks_to_rgb.h"
#include "codec/kova_idct.h"
#include "codec/kova_tables.h"
#include "codec/kova_vlc_tables.h"
#include "platform/warning.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Flipping bit 9 and subtracting 512 extends the sign without a branch: 0x3FF becomes 0x1FF -
// 0x200 = -1, and 0x1FF becomes 0x3FF - 0x200 = 511.
inline std::int32_t SignExtend10(std::uint32_t v) {
    return static_cast<std::int32_t>((v & 0x3FFu) ^ 0x200u) - 0x200;
}

// Index of the DC predictor: 0 for Cr, 1 for Cb, 2 shared by the four luma blocks. Block 9 of a
// frame is 9 % 6 = 3, so 2.
inline unsigned Component(std::uint32_t blocksDecoded) {
    const unsigned b = blocksDecoded % kKovaBlocksPerMacroblock;
    return b < 2 ? b : 2;
}

bool IsKnownVersion(std::uint8_t v) {
    return v == 2 || v == 3 || v == 4 || v == 17;
}
bool HasMacroblockScale(std::uint8_t v) {
    return v == 4 || v == 17;
}

} // namespace

// The caller's words are swapped in place even when the frame is then refused. A damaged frame
// still fills rgb to the end and only the result tells of it.
std::uint32_t CKovaEngine::DecodeFrame(std::uint32_t* bitstream, std::uint32_t size,
                                       std::uint8_t* rgb) {
    const std::uint32_t columns = KovaMacroblocksAlong(m_width);
    const std::uint32_t rows = KovaMacroblocksAlong(m_height);
    KovaBlockState state;

    // Rounds up without adding to size first, which could wrap near the top of the range; 5 bytes
    // give 1 + 1 = 2 words. A null stream gives 0 words, reads as zeros and fails the mode test.
    const std::uint32_t words = bitstream ? size / 4 + (size % 4 != 0) : 0;
    SwapHalfwords(bitstream, words);
    BeginRead(bitstream, words);

    // The code count is the upper half and the mode the lower. Only peeked, because
    // DecodeBlockCodes reads the header again with the first block.
    const std::uint32_t mode = PeekBits(32) & 0xFFFFu;
    if ((mode & kKovaModeAcceptMask) != kKovaModeAcceptBit &&
        (mode & kKovaModeAcceptMask) != kKovaModeAcceptMask) {
        ReportWarningText("Invalid KOVA mode: 0x%lx", static_cast<unsigned long>(mode) << 16);
        return 0;
    }
    if (!rgb)
        return 0;

    std::uint8_t tile[16 * 16 * 3];
    const std::size_t stride = std::size_t{m_width} * 3;
    for (std::uint32_t c = 0; c < columns; ++c) {
        const std::uint32_t x0 = KovaMacroblockLeft(c, m_width);
        // In a frame 40 wide the columns start at 0, 8 and 24, so column 1 overwrites pixels 8 to
        // 15 of column 0. Fewer than 16 pixels remain only in a frame narrower than 16.
        const std::uint32_t pixels = std::min<std::uint32_t>(kKovaMacroblockSize, m_width - x0);
        for (std::uint32_t r = 0; r < rows; ++r) {
            DecodeMacroblock(m_macroblock, state);
            const std::uint32_t y0 = r * kKovaMacroblockSize;
            // Rows are not moved as columns are: at height 40 the third row starts at 32 and is
            // cut to 8 lines.
            const std::uint32_t lines = std::min<std::uint32_t>(kKovaMacroblockSize, m_height - y0);
            std::uint8_t* at = rgb + y0 * stride + std::size_t{x0} * 3;
            if (lines == kKovaMacroblockSize && pixels == kKovaMacroblockSize) {
                KovaMacroblockToRgb24(m_macroblock, at, stride); // wholly inside the frame
                continue;
            }
            KovaMacroblockToRgb24(m_macroblock, tile, 48);
            for (std::uint32_t i = 0; i < lines; ++i)
                std::memcpy(at + i * stride, tile + 48 * i, std::size_t{pixels} * 3);
        }
    }
    return state.failed ? 0 : 1;
}

// Turns each block's words into coefficients and transforms them in place. blocksDecoded may only
// advance after DecodeBlockCodes, which finds the header, the macroblock start and the DC
// predictor from it.
void CKovaEngine::DecodeMacroblock(std::int32_t* macroblock, KovaBlockState& state) {
    const KovaWorkingTables& tables = KovaWorking();
    for (int b = 0; b < kKovaBlocksPerMacroblock; ++b) {
        std::uint16_t words[kKovaMaxBlockWords];
        const std::uint32_t count = DecodeBlockCodes(words, state);
        std::int32_t* out = macroblock + b * kKovaBlockValues;
        std::fill(out, out + kKovaBlockValues, 0);
        const std::int32_t* Q = b < 2 ? tables.chromaQ : tables.lumaQ;
        if (count > 0) {
            // Positions no word reaches stay 0, which is what dequantising a 0 gives.
            const std::int32_t q = words[0] >> 10;
            // The first word holds the scale in its upper 6 bits and the DC in its lower 10.
            const std::int32_t dc = SignExtend10(words[0]);
            out[0] = q == 0 ? 4 * dc : dc * Q[0];
            unsigned k = 1;
            for (std::uint32_t i = 1; i < count && words[i] != kKovaEobWord; ++i) {
                // The run skips zero positions: from k = 1 a run of 2 places the level at 3, and
                // the next word starts from 4.
                k += words[i] >> 10;
                if (k < kKovaBlockValues) {
                    // Adding 4 before the shift rounds the division by 8: level 5, table value 19
                    // and scale 1 give 95 + 4 = 99, and 99 >> 3 is 12.
                    const std::int32_t c = SignExtend10(words[i]);
                    // Scale 0 keeps the list order, unscaled.
                    if (q == 0)
                        out[k] = 4 * c;
                    else
                        out[kKovaZigzag[k]] = (c * Q[kKovaZigzag[k]] * q + 4) >> 3;
                }
                k = std::min<unsigned>(k + 1, kKovaBlockValues);
            }
        }
        KovaInverseDct(out);
        ++state.blocksDecoded;
    }
}

// Returns the number of words including the end of block, or 0 on failure; DecodeMacroblock then
// leaves the block at zero.
std::uint32_t CKovaEngine::DecodeBlockCodes(std::uint16_t* words, KovaBlockState& state) {
    if (state.failed)
        return 0;
    if (state.blocksDecoded == 0) {
        const std::uint32_t count = GetBits(kKovaHeaderFieldBits);
        const std::uint32_t mode = GetBits(kKovaHeaderFieldBits);
        state.header = (mode << 16) | count;
        state.scale = static_cast<std::uint16_t>(GetBits(kKovaHeaderFieldBits));
        state.version = static_cast<std::uint8_t>(GetBits(kKovaHeaderFieldBits));
        // An unknown version only warns; decoding goes on with the 10-bit DC and the one scale of
        // the header.
        if (!IsKnownVersion(state.version)) {
            ReportWarningText("Version ID(%d) not supported\n", int{state.version});
        }
    }
    if (HasMacroblockScale(state.version) && state.blocksDecoded % kKovaBlocksPerMacroblock == 0)
        state.scale = static_cast<std::uint16_t>(GetBits(5));

    const std::int32_t dc = DecodeDc(state);
    if (state.failed)
        return 0;
    std::uint32_t n = 0;
    // The cast keeps only the low 6 bits of the scale, so 65 would act as 1.
    words[n++] =
        static_cast<std::uint16_t>((state.scale << 10) | (static_cast<std::uint32_t>(dc) & 0x3FFu));
    for (;;) {
        KovaMatch m = KovaMatchTableA(PeekBits(16));
        // A miss in table A drops 8 bits before table B is tried, so the lengths in table B count
        // only the bits after those 8.
        if (m.length == 0) {
            if (!SkipBits(8)) {
                FailDecode(state);
                return 0;
            }
            m = KovaMatchTableB(PeekBits(16));
        }
        if (m.length == 0 || !SkipBits(m.length)) {
            FailDecode(state);
            return 0;
        }
        std::uint16_t word = m.word;
        if (word == kKovaEobWord) {
            words[n++] = word;
            return n;
        }
        // This follows the end test, so an escaped value equal to kKovaEobWord does not end the
        // parsing, though DecodeMacroblock places nothing after it.
        if (word == kKovaEscapeWord)
            word = static_cast<std::uint16_t>(GetBits(kKovaEscapeWordBits));
        // Surplus words are still parsed, then dropped, which keeps the reader in step with the
        // next block.
        if (n < kKovaMaxBlockWords - 1) // room stays for the end of block
            words[n++] = word;
    }
}

std::int32_t CKovaEngine::DecodeDc(KovaBlockState& state) {
    if (state.version != 3)
        return static_cast<std::int32_t>(GetBits(kKovaDcBits));
    const unsigned c = Component(state.blocksDecoded);
    const KovaMatch m = c == 2 ? KovaMatchDcLuma(PeekBits(16)) : KovaMatchDcChroma(PeekBits(16));
    if (m.length == 0 || !SkipBits(m.length)) {
        FailDecode(state);
        return 0;
    }
    const unsigned size = m.word;
    std::uint32_t v = GetBits(size);
    // A clear top bit means a negative difference. With size 3, bits 101 give 5, while 010 gives 2
    // - 7 = -5.
    if (size > 0 && v < (1u << (size - 1)))
        v -= (1u << size) - 1; // negative difference, kept modulo 2^32
    // Only the low bits of predictor x 4 reach the stream's 10-bit DC, so wrapping is exact.
    state.predictor[c] += v;
    return static_cast<std::int32_t>(state.predictor[c] * 4u);
}

void CKovaEngine::FailDecode(KovaBlockState& state) {
    // Warns once per frame; the flag then makes every later block return at once without reading.
    if (!state.failed)
        ReportWarning("vld == 0");
    state.failed = true;
}
