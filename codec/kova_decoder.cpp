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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline std::int32_t SignExtend10(std::uint32_t v) {
    return static_cast<std::int32_t>((v & 0x3FFu) ^ 0x200u) - 0x200;
}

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

std::uint32_t CKovaEngine::DecodeFrame(std::uint32_t* bitstream, std::uint32_t size,
                                       std::uint8_t* rgb) {
    const std::uint32_t columns = KovaMacroblocksAlong(m_width);
    const std::uint32_t rows = KovaMacroblocksAlong(m_height);
    KovaBlockState state;

    const std::uint32_t words = bitstream ? size / 4 + (size % 4 != 0) : 0;
    SwapHalfwords(bitstream, words);
    BeginRead(bitstream, words);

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
        const std::uint32_t pixels = std::min<std::uint32_t>(kKovaMacroblockSize, m_width - x0);
        for (std::uint32_t r = 0; r < rows; ++r) {
            DecodeMacroblock(m_macroblock, state);
            const std::uint32_t y0 = r * kKovaMacroblockSize;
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

namespace {

// Sets all 64 values of a block; plain stores, which for so short a block beat the
// string instructions that the compiler would pick for a fill.
void FillBlock(std::int32_t* block, std::int32_t value) {
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(value);
    for (int i = 0; i < kKovaBlockValues; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + i), v);
#else
    std::fill(block, block + kKovaBlockValues, value);
#endif
}

// Keeps a block's run-level words, as DecodeBlockCodes hands them out.
struct WordList {
    std::uint16_t* words;
    std::uint32_t count = 0;
    void First(std::uint16_t word) { words[count++] = word; }
    void Next(unsigned run, std::int32_t level) {
        // Past 63 AC words a word can place nothing; room stays for the end of block.
        if (count < kKovaMaxBlockWords - 1)
            words[count++] = static_cast<std::uint16_t>(
                (run << 10) | (static_cast<std::uint32_t>(level) & 0x3FFu));
    }
    void End() { words[count++] = kKovaEobWord; }
};

// Expands and dequantises a block's words as they are read: q = the first word >> 10;
// c[0] its low 10 bits; each further word skips its run and places its level at the next
// position, positions above 63 being ignored. With q = 0 the values are 4 c in list
// order, otherwise out[0] = c[0] Q[0] and out[n] = (c[k] Q[n] q + 4) >> 3 with n the
// natural index of scan position k.
// Scale 0 keeps the list order and takes 4 c, which is (32 c + 4) >> 3.
constexpr KovaScaledDequant kUnscaled = [] {
    KovaScaledDequant d{};
    d.scale = 0;
    for (int k = 0; k < kKovaBlockValues; ++k) {
        d.factor[k] = 32;
        d.index[k] = static_cast<std::uint8_t>(k);
    }
    return d;
}();

class Dequantiser {
public:
    Dequantiser(std::int32_t* out, const std::int32_t* Q, KovaScaledDequant& scaled)
        : m_out(out), m_Q(Q), m_scaled(scaled) {}

    void First(std::uint16_t word) {
        const std::int32_t q = word >> 10;
        const std::int32_t c = SignExtend10(word);
        m_dc = q == 0 ? 4 * c : c * m_Q[0];
        if (q == 0) {
            m_table = &kUnscaled;
        } else {
            if (m_scaled.scale != q) {
                for (int k = 0; k < kKovaBlockValues; ++k) {
                    m_scaled.index[k] = kKovaZigzag[k];
                    m_scaled.factor[k] = m_Q[kKovaZigzag[k]] * q;
                }
                m_scaled.scale = q;
            }
            m_table = &m_scaled;
        }
        FillBlock(m_out, 0); // positions no word reaches stay 0
    }
    void Next(unsigned run, std::int32_t c) {
        m_k += run;
        if (m_k < kKovaBlockValues) {
            m_out[m_table->index[m_k]] = (c * m_table->factor[m_k] + 4) >> 3;
            m_ac = true;
        }
        m_k = std::min<std::size_t>(m_k + 1, kKovaBlockValues);
    }
    void End() {}

    // The inverse transform; a block of its DC alone transforms to one value everywhere,
    // which the row pass makes dc << 3 and the column pass clamp((that + 32) >> 6).
    void Finish(bool decoded) {
        if (!decoded) {
            FillBlock(m_out, 0);
            return;
        }
        if (!m_ac) {
            const auto v = static_cast<std::int32_t>((static_cast<std::uint32_t>(m_dc) << 3) + 32);
            FillBlock(m_out, std::clamp(v >> 6, -256, 255));
            return;
        }
        m_out[0] = static_cast<std::int32_t>(m_dc);
        KovaInverseDct(m_out);
    }

private:
    std::int32_t* m_out;
    const std::int32_t* m_Q;
    KovaScaledDequant& m_scaled;
    const KovaScaledDequant* m_table = &kUnscaled;
    // Not of 32 bits, so that the stores of the values cannot be taken to change them.
    std::int64_t m_dc = 0;
    std::size_t m_k = 1;
    bool m_ac = false;
};

} // namespace

void CKovaEngine::DecodeMacroblock(std::int32_t* macroblock, KovaBlockState& state) {
    const KovaWorkingTables& tables = KovaWorking();
    KovaBitReader reader = m_reader; // a local reader lives in registers
    for (int b = 0; b < kKovaBlocksPerMacroblock; ++b) {
        Dequantiser block(macroblock + b * kKovaBlockValues, b < 2 ? tables.chromaQ : tables.lumaQ,
                          m_dequant[b < 2 ? 0 : 1]);
        block.Finish(ReadBlockCodes(reader, block, state));
        ++state.blocksDecoded;
    }
    m_reader = reader;
}

std::uint32_t CKovaEngine::DecodeBlockCodes(std::uint16_t* words, KovaBlockState& state) {
    WordList list{words};
    return ReadBlockCodes(m_reader, list, state) ? list.count : 0;
}

template <class Words>
bool CKovaEngine::ReadBlockCodes(KovaBitReader& reader, Words& words, KovaBlockState& state) {
    if (state.failed)
        return false;
    if (state.blocksDecoded == 0) {
        const std::uint32_t count = reader.Get(kKovaHeaderFieldBits);
        const std::uint32_t mode = reader.Get(kKovaHeaderFieldBits);
        state.header = (mode << 16) | count;
        state.scale = static_cast<std::uint16_t>(reader.Get(kKovaHeaderFieldBits));
        state.version = static_cast<std::uint8_t>(reader.Get(kKovaHeaderFieldBits));
        if (!IsKnownVersion(state.version)) {
            ReportWarningText("Version ID(%d) not supported\n", int{state.version});
        }
    }
    if (HasMacroblockScale(state.version) && state.blocksDecoded % kKovaBlocksPerMacroblock == 0)
        state.scale = static_cast<std::uint16_t>(reader.Get(5));

    const std::int32_t dc = ReadDc(reader, state);
    if (state.failed)
        return false;
    words.First(static_cast<std::uint16_t>((state.scale << 10) |
                                           (static_cast<std::uint32_t>(dc) & 0x3FFu)));
    for (;;) {
        const std::uint32_t bits = reader.Peek(16);
        // Most codes are short and found at once, unpacked.
        const KovaShortCode& c = KovaMatchShort(bits);
        if (c.length != 0) [[likely]] {
            if (!reader.Skip(c.length)) {
                FailDecode(state);
                return false;
            }
            if (c.run < kKovaShortEob) {
                words.Next(c.run, c.level);
                continue;
            }
            if (c.run == kKovaShortEob) {
                words.End();
                return true;
            }
            const std::uint32_t escaped = reader.Get(kKovaEscapeWordBits);
            words.Next(escaped >> 10, SignExtend10(escaped));
            continue;
        }
        KovaMatch m = KovaMatchTableA(bits);
        if (m.length == 0) {
            if (!reader.Skip(8)) {
                FailDecode(state);
                return false;
            }
            m = KovaMatchTableB(reader.Peek(16));
        }
        if (m.length == 0 || !reader.Skip(m.length)) {
            FailDecode(state);
            return false;
        }
        std::uint16_t word = m.word;
        if (word == kKovaEobWord) {
            words.End();
            return true;
        }
        if (word == kKovaEscapeWord)
            word = static_cast<std::uint16_t>(reader.Get(kKovaEscapeWordBits));
        words.Next(word >> 10u, SignExtend10(word));
    }
}

std::int32_t CKovaEngine::DecodeDc(KovaBlockState& state) {
    return ReadDc(m_reader, state);
}

std::int32_t CKovaEngine::ReadDc(KovaBitReader& reader, KovaBlockState& state) {
    if (state.version != 3)
        return static_cast<std::int32_t>(reader.Get(kKovaDcBits));
    const unsigned c = Component(state.blocksDecoded);
    const KovaMatch m =
        c == 2 ? KovaMatchDcLuma(reader.Peek(16)) : KovaMatchDcChroma(reader.Peek(16));
    if (m.length == 0 || !reader.Skip(m.length)) {
        FailDecode(state);
        return 0;
    }
    const unsigned size = m.word;
    std::uint32_t v = reader.Get(size);
    if (size > 0 && v < (1u << (size - 1)))
        v -= (1u << size) - 1; // negative difference, kept modulo 2^32
    // Only the low bits of predictor x 4 reach the stream's 10-bit DC, so wrapping is exact.
    state.predictor[c] += v;
    return static_cast<std::int32_t>(state.predictor[c] * 4u);
}

void CKovaEngine::FailDecode(KovaBlockState& state) {
    if (!state.failed)
        ReportWarning("vld == 0");
    state.failed = true;
}
