#pragma once
// The bodies of the codec's kernels, included by kova_kernels_plain.cpp and by
// kova_kernels_avx2.cpp, which compiles them for AVX2. Everything here has internal
// linkage and uses no library templates, so no code built for AVX2 can leak into the
// rest of the program. Loops run lane by lane over independent values so that the
// compiler can vectorise them.

#include <cstdint>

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

void ForwardDct(int32_t* out, const int32_t* in) {
    int32_t m[8][8]; // m[k][row]: pass 1 runs over the rows, one row a lane
    for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 8; ++k)
            m[k][r] = in[8 * r + k];
    int32_t t[8][8]; // t[u][row]
    DctPass<kRowPass>(m, t);
    for (int u = 0; u < 8; ++u) // pass 2 runs over the columns, one column a lane
        for (int k = 0; k < 8; ++k)
            m[k][u] = t[u][k];
    int32_t o[8][8]; // o[v][u]
    DctPass<kColumnPass>(m, o);
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u)
            out[8 * v + u] = o[v][u];
}

// Inverse DCT (Chen-Wang), in place. The row pass takes rows without AC values in one
// step; the column pass runs over all eight columns at once, with no such shortcut:
// there the full computation gives clamp((c0 + 32) >> 6) as well.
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

KOVA_KERNEL_INLINE void InverseDctRow(int32_t* b) {
    if (!(b[1] | b[2] | b[3] | b[4] | b[5] | b[6] | b[7])) {
        const int32_t dc = (I32(b[0]) << 3).Get();
        for (int i = 0; i < 8; ++i)
            b[i] = dc;
        return;
    }
    I32 x0 = (I32(b[0]) << 11) + 128, x1 = I32(b[4]) << 11, x2 = b[6], x3 = b[2], x4 = b[1],
        x5 = b[7], x6 = b[5], x7 = b[3];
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

    b[0] = ((x7 + x1) >> 8).Get();
    b[1] = ((x3 + x2) >> 8).Get();
    b[2] = ((x0 + x4) >> 8).Get();
    b[3] = ((x8 + x6) >> 8).Get();
    b[4] = ((x8 - x6) >> 8).Get();
    b[5] = ((x0 - x4) >> 8).Get();
    b[6] = ((x3 - x2) >> 8).Get();
    b[7] = ((x7 - x1) >> 8).Get();
}

void InverseDct(int32_t* block) {
    for (int r = 0; r < 8; ++r)
        InverseDctRow(block + 8 * r);
    int32_t out[8][8];
    for (int i = 0; i < 8; ++i) {
        I32 x0 = (I32(block[i]) << 8) + 8192, x1 = I32(block[32 + i]) << 8, x2 = block[48 + i],
            x3 = block[16 + i], x4 = block[8 + i], x5 = block[56 + i], x6 = block[40 + i],
            x7 = block[24 + i];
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

        out[0][i] = Clamp(((x7 + x1) >> 14).Get(), -256, 255);
        out[1][i] = Clamp(((x3 + x2) >> 14).Get(), -256, 255);
        out[2][i] = Clamp(((x0 + x4) >> 14).Get(), -256, 255);
        out[3][i] = Clamp(((x8 + x6) >> 14).Get(), -256, 255);
        out[4][i] = Clamp(((x8 - x6) >> 14).Get(), -256, 255);
        out[5][i] = Clamp(((x0 - x4) >> 14).Get(), -256, 255);
        out[6][i] = Clamp(((x3 - x2) >> 14).Get(), -256, 255);
        out[7][i] = Clamp(((x7 - x1) >> 14).Get(), -256, 255);
    }
    for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 8; ++i)
            block[8 * r + i] = out[r][i];
}

// Colour conversion into Cr, Cb, Y0 to Y3 with 16-bit fixed point and arithmetic
// shifts; each chroma value is the mean of a 2 x 2 square, rounded toward zero.
void RgbToMacroblock(const uint8_t* const* lines, int32_t* out) {
    int32_t cb[16][16], cr[16][16];
    for (int i = 0; i < 16; ++i) {
        const uint8_t* p = lines[i];
        int32_t r[16], g[16], b[16], y[16];
        for (int j = 0; j < 16; ++j) {
            r[j] = p[3 * j];
            g[j] = p[3 * j + 1];
            b[j] = p[3 * j + 2];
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

// Colour conversion back: each chroma sample's three terms serve a 2 x 2 square, and
// each component becomes clamp(v, -128, 127) + 128.
void MacroblockToRgbTile(const int32_t* macroblock, uint8_t* tile) {
    const int32_t* cr = macroblock;
    const int32_t* cb = macroblock + 64;
    const int32_t* luma = macroblock + 128;
    int32_t tr[64], tg[64], tb[64];
    for (int i = 0; i < 64; ++i) {
        tr[i] = (91881 * cr[i] + 32768) >> 16;
        tg[i] = (-22525 * cb[i] - 46812 * cr[i] + 32768) >> 16;
        tb[i] = (116130 * cb[i] + 32768) >> 16;
    }
    for (int y = 0; y < 16; ++y) {
        // Y0 and Y1 cover the top half, Y2 and Y3 the bottom half.
        const int32_t* yRow = luma + (y < 8 ? 0 : 128) + (y % 8) * 8;
        const int c = (y / 2) * 8;
        int32_t lum[16], er[16], eg[16], eb[16];
        for (int x = 0; x < 8; ++x) {
            lum[x] = yRow[x];
            lum[8 + x] = yRow[64 + x];
        }
        for (int x = 0; x < 16; ++x) {
            er[x] = Clamp(lum[x] + tr[c + x / 2], -128, 127) + 128;
            eg[x] = Clamp(lum[x] + tg[c + x / 2], -128, 127) + 128;
            eb[x] = Clamp(lum[x] + tb[c + x / 2], -128, 127) + 128;
        }
        uint8_t* row = tile + 48 * y;
        for (int x = 0; x < 16; ++x) {
            row[3 * x] = static_cast<uint8_t>(er[x]);
            row[3 * x + 1] = static_cast<uint8_t>(eg[x]);
            row[3 * x + 2] = static_cast<uint8_t>(eb[x]);
        }
    }
}

[[maybe_unused]] uint64_t LevelMaskPlain(const int32_t* f, const int32_t* pos, const int32_t* neg) {
    uint64_t mask = 0;
    for (int k = 0; k < 64; ++k)
        mask |= static_cast<uint64_t>((f[k] >= pos[k]) | (f[k] <= neg[k])) << k;
    return mask;
}

} // namespace kova_kernels
} // namespace

#undef KOVA_KERNEL_INLINE
