#include "codec/kova_fdct.h"

namespace {

// The butterfly both passes share; only the output scaling differs between them.
struct Butterfly {
    std::int32_t s0, s1, s2, s3, e0, e1, e2, e3;
    Butterfly(std::int32_t m0, std::int32_t m1, std::int32_t m2, std::int32_t m3,
              std::int32_t m4, std::int32_t m5, std::int32_t m6, std::int32_t m7) {
        s0 = m0 + m7;
        s1 = m1 + m6;
        s2 = m2 + m5;
        s3 = m3 + m4;
        const std::int32_t d0 = m0 - m7, d1 = m1 - m6, d2 = m2 - m5, d3 = m3 - m4;
        const std::int32_t p = 27246 * (d3 + d0);
        const std::int32_t q = 32138 * (d2 + d1);
        e0 = p - 9041 * d0;
        e3 = p - 45451 * d3;
        e1 = q - 25746 * d1;
        e2 = q - 38531 * d2;
    }
};

} // namespace

void KovaForwardDct(std::int32_t* out, const std::int32_t* in) {
    std::int32_t t[64];
    for (int r = 0; r < 8; ++r) {
        const std::int32_t* m = in + 8 * r;
        const Butterfly b(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]);
        std::int32_t* o = t + 8 * r;
        o[0] = ((b.s0 + b.s1 + b.s2 + b.s3) * 23170 + 4096) >> 13;
        o[4] = (((b.s0 + b.s3) - (b.s1 + b.s2)) * 23170 + 4096) >> 13;
        const std::int32_t a = 16 * ((b.s0 - b.s3) - (b.s1 - b.s2));
        const std::int32_t c = ((b.s1 - b.s2) * 92682) >> 12;
        o[2] = ((a + c) * 30274 + 65536) >> 17;
        o[6] = ((a - c) * 12540 + 65536) >> 17;
        o[3] = (b.e3 - b.e1 + 4096) >> 13;
        o[5] = (b.e0 - b.e2 + 4096) >> 13;
        o[1] = ((((b.e3 + b.e1 + b.e0 + b.e2) >> 11) * 11585) + 32768) >> 16;
        o[7] = (((((b.e3 + b.e1) - (b.e0 + b.e2)) >> 11) * 11585) + 32768) >> 16;
    }
    for (int col = 0; col < 8; ++col) {
        const std::int32_t* m = t + col;
        const Butterfly b(m[0], m[8], m[16], m[24], m[32], m[40], m[48], m[56]);
        std::int32_t* o = out + col;
        o[0] = ((b.s0 + b.s1 + b.s2 + b.s3) * 23170 + 256) >> 9;
        o[32] = (((b.s0 + b.s3) - (b.s1 + b.s2)) * 23170 + 256) >> 9;
        const std::int32_t a = 2 * ((b.s0 - b.s3) - (b.s1 - b.s2));
        const std::int32_t c = ((b.s1 - b.s2) * 92682) >> 15;
        o[16] = ((a + c) * 30274 + 512) >> 10;
        o[48] = ((a - c) * 12540 + 512) >> 10;
        o[24] = (b.e3 - b.e1 + 256) >> 9;
        o[40] = (b.e0 - b.e2 + 256) >> 9;
        o[8] = ((((b.e3 + b.e1 + b.e0 + b.e2) >> 14) * 11585) + 256) >> 9;
        o[56] = (((((b.e3 + b.e1) - (b.e0 + b.e2)) >> 14) * 11585) + 256) >> 9;
    }
}
