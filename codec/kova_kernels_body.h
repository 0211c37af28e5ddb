#pragma once
// The bodies of the codec's kernels, included by kova_kernels_plain.cpp and by
// kova_kernels_avx2.cpp, which compiles them for AVX2. Everything here has internal
// linkage and uses no library templates, so no code built for AVX2 can leak into the
// rest of the program. Loops run lane by lane over independent values so that the
// compiler can vectorise them.

#include <cstddef>
#include <cstdint>

#include "codec/kova_zigzag.h"

namespace {
namespace kova_kernels {

using std::int32_t;
using std::uint32_t;
using std::uint64_t;
using std::uint8_t;

// Kernels are built for another target than their callers, so their helpers are forced
// inline rather than left to the inliner's judgement across that boundary.
#define KOVA_KERNEL_INLINE inline __attribute__((always_inline))

KOVA_KERNEL_INLINE int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Signed 32-bit arithmetic that wraps instead of overflowing: a valid frame never
// leaves the 32-bit range, so the results are those of plain int arithmetic there,
// and a corrupt one gets defined, if meaningless, values.
struct I32 {
    uint32_t v;
    KOVA_KERNEL_INLINE I32(int32_t x = 0) : v(static_cast<uint32_t>(x)) {}
    static KOVA_KERNEL_INLINE I32 Raw(uint32_t x) {
        I32 r;
        r.v = x;
        return r;
    }
    KOVA_KERNEL_INLINE int32_t Get() const { return static_cast<int32_t>(v); }
    friend KOVA_KERNEL_INLINE I32 operator+(I32 a, I32 b) { return Raw(a.v + b.v); }
    friend KOVA_KERNEL_INLINE I32 operator-(I32 a, I32 b) { return Raw(a.v - b.v); }
    friend KOVA_KERNEL_INLINE I32 operator*(I32 a, I32 b) { return Raw(a.v * b.v); }
    friend KOVA_KERNEL_INLINE I32 operator<<(I32 a, int s) { return Raw(a.v << s); }
    friend KOVA_KERNEL_INLINE I32 operator>>(I32 a, int s) { return I32(a.Get() >> s); }
};

#ifdef KOVA_KERNELS_AVX2
// 8 x 8 transpose of 32-bit values in registers: out[c] lane r is line(r) lane c. The
// lines are taken straight from where line finds them (loaded into an array first, they
// would be copied through the stack in pieces, whose loads then stall); out may hold them.
template <class Line> KOVA_KERNEL_INLINE void Transpose32(Line line, __m256i* out) {
    __m256i t[8], u[8];
    for (int i = 0; i < 4; ++i) {
        const __m256i a = line(2 * i), b = line(2 * i + 1);
        t[2 * i] = _mm256_unpacklo_epi32(a, b);
        t[2 * i + 1] = _mm256_unpackhi_epi32(a, b);
    }
    for (int i = 0; i < 2; ++i) {
        u[4 * i] = _mm256_unpacklo_epi64(t[4 * i], t[4 * i + 2]);
        u[4 * i + 1] = _mm256_unpackhi_epi64(t[4 * i], t[4 * i + 2]);
        u[4 * i + 2] = _mm256_unpacklo_epi64(t[4 * i + 1], t[4 * i + 3]);
        u[4 * i + 3] = _mm256_unpackhi_epi64(t[4 * i + 1], t[4 * i + 3]);
    }
    for (int i = 0; i < 4; ++i) {
        out[i] = _mm256_permute2x128_si256(u[i], u[4 + i], 0x20);
        out[4 + i] = _mm256_permute2x128_si256(u[i], u[4 + i], 0x31);
    }
}
#endif

// 8 x 8 transpose of 32-bit values: out[8 c + r] = in[8 r + c]. in and out differ.
KOVA_KERNEL_INLINE void Transpose(const int32_t* in, int32_t* out) {
#ifdef KOVA_KERNELS_AVX2
    __m256i v[8];
    Transpose32(
        [in](int r) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 8 * r)); },
        v);
    for (int c = 0; c < 8; ++c)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * c), v[c]);
#else
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            out[8 * c + r] = in[8 * r + c];
#endif
}

// The butterfly that both passes of the forward DCT apply to a line m0 to m7 (lane i of
// the rows m[0] to m[7]); the passes differ only in their output scaling.
struct Butterfly {
    int32_t s0, s1, s2, s3, e0, e1, e2, e3;
    KOVA_KERNEL_INLINE Butterfly(const int32_t (*m)[8], int i) {
        s0 = m[0][i] + m[7][i];
        s1 = m[1][i] + m[6][i];
        s2 = m[2][i] + m[5][i];
        s3 = m[3][i] + m[4][i];
        const int32_t d0 = m[0][i] - m[7][i], d1 = m[1][i] - m[6][i];
        const int32_t d2 = m[2][i] - m[5][i], d3 = m[3][i] - m[4][i];
        const int32_t p = 27246 * (d3 + d0), q = 32138 * (d2 + d1);
        e0 = p - 9041 * d0;
        e3 = p - 45451 * d3;
        e1 = q - 25746 * d1;
        e2 = q - 38531 * d2;
    }
};

// One pass of the forward DCT over eight lanes: m[k][lane] in, o[u][lane] out. The two
// passes differ only in their scaling: rounding and shift of outputs 0, 4, 3 and 5; the
// factor of a, the shift of b and the rounding and shift of outputs 2 and 6; and the
// pre-shift, rounding and shift of outputs 1 and 7.
struct PassScaling {
    int32_t round, shift, aFactor, bShift, evenRound, evenShift, oddPreShift, oddRound, oddShift;
};

template <const PassScaling& P>
KOVA_KERNEL_INLINE void DctPass(const int32_t (*m)[8], int32_t (*o)[8]) {
    for (int i = 0; i < 8; ++i) {
        const Butterfly f(m, i);
        o[0][i] = ((f.s0 + f.s1 + f.s2 + f.s3) * 23170 + P.round) >> P.shift;
        o[4][i] = (((f.s0 + f.s3) - (f.s1 + f.s2)) * 23170 + P.round) >> P.shift;
        const int32_t a = P.aFactor * ((f.s0 - f.s3) - (f.s1 - f.s2));
        const int32_t b = ((f.s1 - f.s2) * 92682) >> P.bShift;
        o[2][i] = ((a + b) * 30274 + P.evenRound) >> P.evenShift;
        o[6][i] = ((a - b) * 12540 + P.evenRound) >> P.evenShift;
        o[3][i] = (f.e3 - f.e1 + P.round) >> P.shift;
        o[5][i] = (f.e0 - f.e2 + P.round) >> P.shift;
        o[1][i] =
            ((((f.e3 + f.e1 + f.e0 + f.e2) >> P.oddPreShift) * 11585) + P.oddRound) >> P.oddShift;
        o[7][i] = (((((f.e3 + f.e1) - (f.e0 + f.e2)) >> P.oddPreShift) * 11585) + P.oddRound) >>
                  P.oddShift;
    }
}

constexpr PassScaling kRowPass{4096, 13, 16, 12, 65536, 17, 11, 32768, 16};
constexpr PassScaling kColumnPass{256, 9, 2, 15, 512, 10, 14, 256, 9};

KOVA_KERNEL_INLINE void ForwardDct(int32_t* out, const int32_t* in) {
    int32_t m[8][8]; // m[k][row]: pass 1 runs over the rows, one row a lane
    Transpose(in, &m[0][0]);
    int32_t t[8][8]; // t[u][row]
    DctPass<kRowPass>(m, t);
    Transpose(&t[0][0], &m[0][0]); // pass 2 runs over the columns, one column a lane
    // in has been read entirely, so out may be the same block.
    DctPass<kColumnPass>(m, reinterpret_cast<int32_t(*)[8]>(out)); // out[v][u]
}

// Several blocks in one call, so that the transform's constants are set up once.
[[maybe_unused]] void ForwardDctBlocks(int32_t* blocks, unsigned count) {
    for (unsigned b = 0; b < count; ++b)
        ForwardDct(blocks + 64 * b, blocks + 64 * b);
}

[[maybe_unused]] void ForwardDctOne(int32_t* out, const int32_t* in) {
    ForwardDct(out, in);
}

// Inverse DCT (Chen-Wang), in place. Both passes run over eight lanes at once (rows,
// then columns) and compute every line in full: a line without AC values comes out as
// b0 << 3 (rows) or clamp((c0 + 32) >> 6) (columns) that way as well.
constexpr int32_t W1 = 2841, W2 = 2676, W3 = 2408, W5 = 1609, W6 = 1108, W7 = 565;

// The end of stage 2 and stage 3, which both passes share.
KOVA_KERNEL_INLINE void Merge(I32& x0, I32& x1, I32& x2, I32& x3, I32& x4, I32& x5, I32& x6,
                              I32& x7, I32& x8) {
    x1 = x4 + x6;
    x4 = x4 - x6;
    x6 = x5 + x7;
    x5 = x5 - x7;

    x7 = x8 + x3;
    x8 = x8 - x3;
    x3 = x0 + x2;
    x0 = x0 - x2;
    x2 = (I32(181) * (x4 + x5) + 128) >> 8;
    x4 = (I32(181) * (x4 - x5) + 128) >> 8;
}

[[maybe_unused]] void InverseDct(int32_t* block) {
    int32_t m[8][8]; // m[k][row]
    Transpose(block, &m[0][0]);
    int32_t r[8][8]; // r[k][row]
    for (int i = 0; i < 8; ++i) {
        I32 x0 = (I32(m[0][i]) << 11) + 128, x1 = I32(m[4][i]) << 11, x2 = m[6][i], x3 = m[2][i],
            x4 = m[1][i], x5 = m[7][i], x6 = m[5][i], x7 = m[3][i];
        I32 x8 = I32(W7) * (x4 + x5);
        x4 = x8 + I32(W1 - W7) * x4;
        x5 = x8 - I32(W1 + W7) * x5;
        x8 = I32(W3) * (x6 + x7);
        x6 = x8 - I32(W3 - W5) * x6;
        x7 = x8 - I32(W3 + W5) * x7;

        x8 = x0 + x1;
        x0 = x0 - x1;
        x1 = I32(W6) * (x3 + x2);
        x2 = x1 - I32(W2 + W6) * x2;
        x3 = x1 + I32(W2 - W6) * x3;
        Merge(x0, x1, x2, x3, x4, x5, x6, x7, x8);

        r[0][i] = ((x7 + x1) >> 8).Get();
        r[1][i] = ((x3 + x2) >> 8).Get();
        r[2][i] = ((x0 + x4) >> 8).Get();
        r[3][i] = ((x8 + x6) >> 8).Get();
        r[4][i] = ((x8 - x6) >> 8).Get();
        r[5][i] = ((x0 - x4) >> 8).Get();
        r[6][i] = ((x3 - x2) >> 8).Get();
        r[7][i] = ((x7 - x1) >> 8).Get();
    }
    int32_t c[8][8]; // c[row][column], the columns a lane each
    Transpose(&r[0][0], &c[0][0]);
    for (int i = 0; i < 8; ++i) {
        I32 x0 = (I32(c[0][i]) << 8) + 8192, x1 = I32(c[4][i]) << 8, x2 = c[6][i], x3 = c[2][i],
            x4 = c[1][i], x5 = c[7][i], x6 = c[5][i], x7 = c[3][i];
        I32 x8 = I32(W7) * (x4 + x5) + 4;
        x4 = (x8 + I32(W1 - W7) * x4) >> 3;
        x5 = (x8 - I32(W1 + W7) * x5) >> 3;
        x8 = I32(W3) * (x6 + x7) + 4;
        x6 = (x8 - I32(W3 - W5) * x6) >> 3;
        x7 = (x8 - I32(W3 + W5) * x7) >> 3;

        x8 = x0 + x1;
        x0 = x0 - x1;
        x1 = I32(W6) * (x3 + x2) + 4;
        x2 = (x1 - I32(W2 + W6) * x2) >> 3;
        x3 = (x1 + I32(W2 - W6) * x3) >> 3;
        Merge(x0, x1, x2, x3, x4, x5, x6, x7, x8);

        block[i] = Clamp(((x7 + x1) >> 14).Get(), -256, 255);
        block[8 + i] = Clamp(((x3 + x2) >> 14).Get(), -256, 255);
        block[16 + i] = Clamp(((x0 + x4) >> 14).Get(), -256, 255);
        block[24 + i] = Clamp(((x8 + x6) >> 14).Get(), -256, 255);
        block[32 + i] = Clamp(((x8 - x6) >> 14).Get(), -256, 255);
        block[40 + i] = Clamp(((x0 - x4) >> 14).Get(), -256, 255);
        block[48 + i] = Clamp(((x3 - x2) >> 14).Get(), -256, 255);
        block[56 + i] = Clamp(((x7 - x1) >> 14).Get(), -256, 255);
    }
}

// Colour conversion into Cr, Cb, Y0 to Y3 with 16-bit fixed point and arithmetic
// shifts; each chroma value is the mean of a 2 x 2 square, rounded toward zero. Pixels
// are R, G, B, or with kBlueFirst B, G, R.
template <bool kBlueFirst>
KOVA_KERNEL_INLINE void ToMacroblock(const uint8_t* const* lines, int32_t* out) {
    constexpr int kRed = kBlueFirst ? 2 : 0, kBlue = 2 - kRed;
    int32_t cb[16][16], cr[16][16];
    for (int i = 0; i < 16; ++i) {
        const uint8_t* p = lines[i];
        int32_t r[16], g[16], b[16], y[16];
        for (int j = 0; j < 16; ++j) {
            r[j] = p[3 * j + kRed];
            g[j] = p[3 * j + 1];
            b[j] = p[3 * j + kBlue];
        }
        for (int j = 0; j < 16; ++j) {
            y[j] = ((19595 * r[j] + 38470 * g[j] + 7471 * b[j]) >> 16) - 128;
            cb[i][j] = (-11049 * r[j] - 21699 * g[j] + 32748 * b[j]) >> 16;
            cr[i][j] = (32755 * r[j] - 27427 * g[j] - 5328 * b[j]) >> 16;
        }
        // Y0 and Y1 take the top eight lines, Y2 and Y3 the bottom eight.
        int32_t* yLine = out + 128 + (i < 8 ? 0 : 128) + (i % 8) * 8;
        for (int j = 0; j < 8; ++j) {
            yLine[j] = y[j];
            yLine[64 + j] = y[8 + j];
        }
    }
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            out[8 * i + j] = (cr[2 * i][2 * j] + cr[2 * i][2 * j + 1] + cr[2 * i + 1][2 * j] +
                              cr[2 * i + 1][2 * j + 1]) /
                             4;
            out[64 + 8 * i + j] = (cb[2 * i][2 * j] + cb[2 * i][2 * j + 1] + cb[2 * i + 1][2 * j] +
                                   cb[2 * i + 1][2 * j + 1]) /
                                  4;
        }
}

[[maybe_unused]] void RgbToMacroblock(const uint8_t* const* lines, int32_t* out) {
    ToMacroblock<false>(lines, out);
}

[[maybe_unused]] void BgrToMacroblock(const uint8_t* const* lines, int32_t* out) {
    ToMacroblock<true>(lines, out);
}

template <bool kBlueFirst>
KOVA_KERNEL_INLINE void ToTransformed(const uint8_t* const* lines, int32_t* out) {
    ToMacroblock<kBlueFirst>(lines, out);
    ForwardDctBlocks(out, 6);
}

[[maybe_unused]] void RgbToTransformed(const uint8_t* const* lines, int32_t* out) {
    ToTransformed<false>(lines, out);
}

[[maybe_unused]] void BgrToTransformed(const uint8_t* const* lines, int32_t* out) {
    ToTransformed<true>(lines, out);
}

// Colour conversion back: each chroma sample's three terms serve a 2 x 2 square, and
// each component becomes clamp(v, -128, 127) + 128.
[[maybe_unused]] void MacroblockToRgb(const int32_t* macroblock, uint8_t* out, std::size_t stride) {
    const int32_t* cr = macroblock;
    const int32_t* cb = macroblock + 64;
    const int32_t* luma = macroblock + 128;
    int32_t tr[64], tg[64], tb[64];
    for (int i = 0; i < 64; ++i) {
        tr[i] = (91881 * cr[i] + 32768) >> 16;
        tg[i] = (-22525 * cb[i] - 46812 * cr[i] + 32768) >> 16;
        tb[i] = (116130 * cb[i] + 32768) >> 16;
    }
    // The terms widened to one value a pixel, so that each line is a plain lane loop.
    int32_t wr[8][16], wg[8][16], wb[8][16];
    for (int i = 0; i < 8; ++i)
        for (int x = 0; x < 16; ++x) {
            wr[i][x] = tr[8 * i + x / 2];
            wg[i][x] = tg[8 * i + x / 2];
            wb[i][x] = tb[8 * i + x / 2];
        }
    for (int y = 0; y < 16; ++y) {
        // Y0 and Y1 cover the top half, Y2 and Y3 the bottom half.
        const int32_t* yRow = luma + (y < 8 ? 0 : 128) + (y % 8) * 8;
        int32_t lum[16], er[16], eg[16], eb[16];
        for (int x = 0; x < 8; ++x) {
            lum[x] = yRow[x];
            lum[8 + x] = yRow[64 + x];
        }
        for (int x = 0; x < 16; ++x) {
            er[x] = Clamp(lum[x] + wr[y / 2][x], -128, 127) + 128;
            eg[x] = Clamp(lum[x] + wg[y / 2][x], -128, 127) + 128;
            eb[x] = Clamp(lum[x] + wb[y / 2][x], -128, 127) + 128;
        }
        uint8_t* row = out + stride * y;
#ifdef KOVA_KERNELS_AVX2
        // Pixels as 32-bit R G B 0, then four at a time packed into 12 bytes. The first
        // three groups store 16 bytes, whose last four the next group overwrites.
        uint32_t px[16];
        for (int x = 0; x < 16; ++x)
            px[x] = static_cast<uint32_t>(er[x]) | static_cast<uint32_t>(eg[x]) << 8 |
                    static_cast<uint32_t>(eb[x]) << 16;
        const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        for (int g = 0; g < 4; ++g) {
            const __m128i v = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + 4 * g)), pack);
            if (g < 3) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 12 * g), v);
            } else {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(row + 36), v);
                const int last = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
                __builtin_memcpy(row + 44, &last, 4);
            }
        }
#else
        for (int x = 0; x < 16; ++x) {
            row[3 * x] = static_cast<uint8_t>(er[x]);
            row[3 * x + 1] = static_cast<uint8_t>(eg[x]);
            row[3 * x + 2] = static_cast<uint8_t>(eb[x]);
        }
#endif
    }
}

// A mask of natural positions (bit n for natural index n) as one of scan positions (bit
// k for kKovaZigzag[k]), a byte of the natural mask at a time.
struct ScanBits {
    uint64_t bits[8][256] = {}; // [natural row][its eight bits]
    constexpr ScanBits() {
        unsigned scanOf[64] = {};
        for (unsigned k = 0; k < 64; ++k)
            scanOf[kKovaZigzag[k]] = k;
        for (unsigned r = 0; r < 8; ++r)
            for (unsigned v = 0; v < 256; ++v)
                for (unsigned c = 0; c < 8; ++c)
                    if (v >> c & 1)
                        bits[r][v] |= uint64_t{1} << scanOf[8 * r + c];
    }
};
constexpr ScanBits kScanBits;

KOVA_KERNEL_INLINE uint64_t InScanOrder(uint64_t natural) {
    uint64_t scan = 0;
    for (unsigned r = 0; r < 8; ++r)
        scan |= kScanBits.bits[r][(natural >> (8 * r)) & 0xFF];
    return scan;
}

// The levels at the positions of mask (scan order), narrowed to bytes with saturation.
[[maybe_unused]] KOVA_KERNEL_INLINE void LevelsInScanOrder(const int32_t* levels, uint64_t mask,
                                                           std::int8_t* scan) {
    for (; mask; mask &= mask - 1) {
        const int k = __builtin_ctzll(mask);
        const int32_t v = levels[kKovaZigzag[k]];
        scan[k] = static_cast<std::int8_t>(v < -128 ? -128 : v > 127 ? 127 : v);
    }
}

[[maybe_unused]] uint64_t LevelMaskPlain(const int32_t* f, const int32_t* pos, const int32_t* neg) {
    uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) {
        const int n = kKovaZigzag[k];
        mask |= static_cast<uint64_t>((f[n] >= pos[n]) | (f[n] <= neg[n])) << k;
    }
    return mask;
}

} // namespace kova_kernels
} // namespace

#undef KOVA_KERNEL_INLINE
