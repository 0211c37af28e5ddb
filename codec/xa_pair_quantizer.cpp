#include "codec/xa_pair_quantizer.h"

#include "codec/xa_filter_search.h"
#include "codec/xa_quantizer_lane.h"

#include <immintrin.h>
#include <optional>

namespace {

// Pair k of a search: left and right side by side.
struct PairSearch {
    PairSearch(const XaPairSearch* next, int k) : next(next), k(k) {}
    void Step(int i) {
        if (!next)
            return;
        for (int c = 0; c < 2; ++c)
            search[c].Step(next->x[c] + 2 + k * kXaUnitSamples, i);
    }
    void Finish() const {
        if (!next)
            return;
        for (int c = 0; c < 2; ++c)
            search[c].Finish(next->x[c] + 2 + k * kXaUnitSamples, next->plans[2 * k + c]);
    }
    const XaPairSearch* next;
    int k;
    XaFilterSearch search[2];
};

void QuantizePairPlain(XaErrorPair& errors, const XaUnitPlan* pair,
                       std::uint16_t (*codes)[kXaUnitSamples], PairSearch* search) {
    QuantizerLane lane[2];
    for (int c = 0; c < 2; ++c)
        lane[c] = QuantizerLane(pair[c].filter, pair[c].range, errors.e[c][0], errors.e[c][1],
                                pair[c].residual, codes[c]);
    // Interleaved, so that each channel's chain runs while the other's waits.
    for (int i = 0; i < kXaUnitSamples; i += 2) {
        lane[0].Step(i);
        lane[1].Step(i);
        lane[0].Step(i + 1);
        lane[1].Step(i + 1);
        if (search)
            search->Step(i);
    }
    if (search)
        search->Finish();
    for (int c = 0; c < 2; ++c) {
        errors.e[c][0] = lane[c].e1;
        errors.e[c][1] = lane[c].e2;
    }
}

#if defined(__x86_64__) || defined(__i386__)
#define TOVIX_XA_AVX2 1

// Both channels side by side in one vector, every operation a lane of the plain
// step, with changes that leave every result as it is:
// - Within a unit the errors are carried scaled by the step scale 2^s, E = e 2^s,
//   so the chain from one sample to the next never leaves that scale: it computes
//   scaled = (c1 E1 + c2 E2) + r 2^s, which is d 2^s exactly, and the next error
//   q - scaled, which is (q >> s - d) 2^s exactly since an unclamped q is a multiple
//   of 4096 and s is at most 12. Scaling by a power of two commutes with rounding
//   as long as the values stay normal numbers (the sums are exact wherever they
//   fall below that), so the kernel notes any error that is not 0 but under
//   2^-1000 before or after scaling, where one might not be.
// - A q clamped to 32767 feeds back 32767 >> s, which is (32768 - 2^s) >> s: the
//   scaled chain takes the minimum with 32768 - 2^s, the code the one with 32767.
// - Whole numbers and integer operations stay in the vector unit instead of moving
//   to integer registers and back.
// A noted pair, or one whose scaled value reaches 2^30 (where the plain step
// saturates before converting) or the clamp at -32768, which is too rare to hold
// the chain up for, is done again by the plain step from its start.
template <bool kSearch>
__attribute__((target("avx2"))) void
QuantizePairsAvx2(XaErrorPair& errors, const XaUnitPlan* plans, int pairs,
                  std::uint16_t (*codes)[kXaUnitSamples], const XaPairSearch* next) {
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX));
    const __m128d limit = _mm_set1_pd(1073741824.0);
    const __m128d lowest = _mm_set1_pd(-34817.0); // at or below: q under -32768
    const __m128d tiny = _mm_set1_pd(0x1p-1000);
    const __m128d zero = _mm_setzero_pd();
    const __m128i half = _mm_set1_epi32(2048);
    const __m128i steps = _mm_set1_epi32(~0xFFF);
    const __m128i high = _mm_set1_epi32(32767);
    auto noteTiny = [&](__m128d e) {
        const __m128d m = _mm_and_pd(e, magnitude);
        return _mm_and_pd(_mm_cmplt_pd(m, tiny), _mm_cmpgt_pd(m, zero));
    };
    __m128d e1 = _mm_set_pd(errors.e[1][0], errors.e[0][0]);
    __m128d e2 = _mm_set_pd(errors.e[1][1], errors.e[0][1]);
    for (int k = 0; k < pairs; ++k) {
        const XaUnitPlan* pair = plans + 2 * k;
        std::uint16_t* left = codes[2 * k];
        std::uint16_t* right = codes[2 * k + 1];
        // The next pair's plans may come from another thread's cache: a load that
        // waited for them would stall the chain.
        if (k + 1 < pairs) {
            const auto* nextPlans = reinterpret_cast<const char*>(pair + 2);
            for (std::size_t line = 0; line < 2 * sizeof(XaUnitPlan); line += 64)
                __builtin_prefetch(nextPlans + line);
        }
        const QuantizerLane l(pair[0].filter, pair[0].range, 0, 0, nullptr, nullptr);
        const QuantizerLane r(pair[1].filter, pair[1].range, 0, 0, nullptr, nullptr);
        const __m128d c1 = _mm_set_pd(r.c1, l.c1);
        const __m128d c2 = _mm_set_pd(r.c2, l.c2);
        const __m128d scale = _mm_set_pd(r.scale, l.scale);
        const __m128d unscale = _mm_div_pd(_mm_set1_pd(1.0), scale); // a power of two: exact
        const __m128i fedHigh = _mm_set_epi32(0, 0, 32768 - (1 << r.shift), 32768 - (1 << l.shift));
        const __m128d startE1 = e1;
        const __m128d startE2 = e2;
        __m128d scaledE1 = _mm_mul_pd(e1, scale);
        __m128d scaledE2 = _mm_mul_pd(e2, scale);
        __m128d redo = _mm_or_pd(noteTiny(scaledE1), noteTiny(scaledE2));
        std::optional<PairSearch> search;
        if constexpr (kSearch)
            search.emplace(next, k);
        for (int i = 0; i < kXaUnitSamples; i += 2) {
#pragma GCC unroll 2
            for (int j = i; j < i + 2; ++j) {
                const __m128d x =
                    _mm_loadh_pd(_mm_load_sd(pair[0].residual + j), pair[1].residual + j);
                const __m128d scaled =
                    _mm_add_pd(_mm_add_pd(_mm_mul_pd(c1, scaledE1), _mm_mul_pd(c2, scaledE2)),
                               _mm_mul_pd(x, scale));
                redo = _mm_or_pd(redo, _mm_cmp_pd(scaled, limit, _CMP_NLT_UQ));
                redo = _mm_or_pd(redo, _mm_cmp_pd(scaled, lowest, _CMP_NGT_UQ));
                const __m128i q =
                    _mm_and_si128(_mm_add_epi32(_mm_cvttpd_epi32(scaled), half), steps);
                const __m128i code = _mm_min_epi32(q, high);
                left[j] = static_cast<std::uint16_t>(_mm_extract_epi16(code, 0));
                right[j] = static_cast<std::uint16_t>(_mm_extract_epi16(code, 2));
                scaledE2 = scaledE1;
                scaledE1 = _mm_sub_pd(_mm_cvtepi32_pd(_mm_min_epi32(q, fedHigh)), scaled);
                redo = _mm_or_pd(redo, noteTiny(scaledE1));
            }
            if constexpr (kSearch)
                search->Step(i);
        }
        // The plain redo below leaves the search alone: it depends on the input only.
        if constexpr (kSearch)
            search->Finish();
        e1 = _mm_mul_pd(scaledE1, unscale);
        e2 = _mm_mul_pd(scaledE2, unscale);
        if (_mm_movemask_pd(redo) != 0) [[unlikely]] {
            XaErrorPair start;
            _mm_storel_pd(&start.e[0][0], startE1);
            _mm_storeh_pd(&start.e[1][0], startE1);
            _mm_storel_pd(&start.e[0][1], startE2);
            _mm_storeh_pd(&start.e[1][1], startE2);
            QuantizePairPlain(start, pair, codes + 2 * k, nullptr);
            e1 = _mm_set_pd(start.e[1][0], start.e[0][0]);
            e2 = _mm_set_pd(start.e[1][1], start.e[0][1]);
        }
    }
    _mm_storel_pd(&errors.e[0][0], e1);
    _mm_storeh_pd(&errors.e[1][0], e1);
    _mm_storel_pd(&errors.e[0][1], e2);
    _mm_storeh_pd(&errors.e[1][1], e2);
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}
#endif

} // namespace

void XaQuantizePairsPlain(XaErrorPair& errors, const XaUnitPlan* plans, int pairs,
                          std::uint16_t (*codes)[kXaUnitSamples], const XaPairSearch* next) {
    for (int k = 0; k < pairs; ++k) {
        PairSearch search(next, k);
        QuantizePairPlain(errors, plans + 2 * k, codes + 2 * k, &search);
    }
}

void XaQuantizePairs(XaErrorPair& errors, const XaUnitPlan* plans, int pairs,
                     std::uint16_t (*codes)[kXaUnitSamples], const XaPairSearch* next) {
#ifdef TOVIX_XA_AVX2
    if (HasAvx2()) {
        if (next)
            return QuantizePairsAvx2<true>(errors, plans, pairs, codes, next);
        return QuantizePairsAvx2<false>(errors, plans, pairs, codes, nullptr);
    }
#endif
    XaQuantizePairsPlain(errors, plans, pairs, codes, next);
}
