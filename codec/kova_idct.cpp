#include "codec/kova_idct.h"

#include <algorithm>

namespace {

// Signed 32-bit arithmetic that wraps instead of overflowing. A valid frame never
// leaves the 32-bit range, so results are those of plain int arithmetic there; a
// corrupt one gets defined, if meaningless, values.
struct I32 {
    std::uint32_t v;
    constexpr I32(std::int32_t x = 0) : v(static_cast<std::uint32_t>(x)) {}
    static constexpr I32 Raw(std::uint32_t x) {
        I32 r;
        r.v = x;
        return r;
    }
    constexpr std::int32_t Get() const { return static_cast<std::int32_t>(v); }
    friend constexpr I32 operator+(I32 a, I32 b) { return Raw(a.v + b.v); }
    friend constexpr I32 operator-(I32 a, I32 b) { return Raw(a.v - b.v); }
    friend constexpr I32 operator*(I32 a, I32 b) { return Raw(a.v * b.v); }
    friend constexpr I32 operator<<(I32 a, int s) { return Raw(a.v << s); }
    friend constexpr I32 operator>>(I32 a, int s) { return I32(a.Get() >> s); } // arithmetic
};

constexpr std::int32_t W1 = 2841, W2 = 2676, W3 = 2408, W5 = 1609, W6 = 1108, W7 = 565;

inline std::int32_t Clamp(I32 x) { return std::clamp(x.Get(), -256, 255); }

void Row(std::int32_t* b) {
    if (!(b[1] | b[2] | b[3] | b[4] | b[5] | b[6] | b[7])) {
        const std::int32_t dc = (I32(b[0]) << 3).Get();
        std::fill(b, b + 8, dc);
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

    b[0] = ((x7 + x1) >> 8).Get();
    b[1] = ((x3 + x2) >> 8).Get();
    b[2] = ((x0 + x4) >> 8).Get();
    b[3] = ((x8 + x6) >> 8).Get();
    b[4] = ((x8 - x6) >> 8).Get();
    b[5] = ((x0 - x4) >> 8).Get();
    b[6] = ((x3 - x2) >> 8).Get();
    b[7] = ((x7 - x1) >> 8).Get();
}

void Column(std::int32_t* c) {
    if (!(c[8] | c[16] | c[24] | c[32] | c[40] | c[48] | c[56])) {
        const std::int32_t v = Clamp((I32(c[0]) + 32) >> 6);
        for (int i = 0; i < 8; ++i)
            c[8 * i] = v;
        return;
    }
    I32 x0 = (I32(c[0]) << 8) + 8192, x1 = I32(c[32]) << 8, x2 = c[48], x3 = c[16], x4 = c[8],
        x5 = c[56], x6 = c[40], x7 = c[24];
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

    c[0] = Clamp((x7 + x1) >> 14);
    c[8] = Clamp((x3 + x2) >> 14);
    c[16] = Clamp((x0 + x4) >> 14);
    c[24] = Clamp((x8 + x6) >> 14);
    c[32] = Clamp((x8 - x6) >> 14);
    c[40] = Clamp((x0 - x4) >> 14);
    c[48] = Clamp((x3 - x2) >> 14);
    c[56] = Clamp((x7 - x1) >> 14);
}

} // namespace

void KovaInverseDct(std::int32_t* block) {
    for (int r = 0; r < 8; ++r)
        Row(block + 8 * r);
    for (int c = 0; c < 8; ++c)
        Column(block + c);
}
