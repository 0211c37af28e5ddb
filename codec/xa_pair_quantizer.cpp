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

#define TOVIX_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// One pair's chain in one vector, from the errors before it to those after it.
struct PairChain {
    TOVIX_AVX2_INLINE PairChain(const XaUnitPlan* pairIn, std::uint16_t (*codesIn)[kXaUnitSamples],
                                __m128d e1, __m128d e2)
        : pair(pairIn), left(codesIn[0]), right(codesIn[1]), startE1(e1), startE2(e2) {
        const QuantizerLane l(pair[0].filter, pair[0].range, 0, 0, nullptr, nullptr);
        const QuantizerLane r(pair[1].filter, pair[1].range, 0, 0, nullptr, nullptr);
        c1 = _mm_set_pd(r.c1, l.c1);
        c2 = _mm_set_pd(r.c2, l.c2);
        scale = _mm_set_pd(r.scale, l.scale);
        fedHigh = _mm_set_epi32(0, 0, 32768 - (1 << r.shift), 32768 - (1 << l.shift));
        scaledE1 = _mm_mul_pd(e1, scale);
        scaledE2 = _mm_mul_pd(e2, scale);
        redo = _mm_or_pd(NoteTiny(scaledE1), NoteTiny(scaledE2));
    }

    static TOVIX_AVX2_INLINE __m128d NoteTiny(__m128d e) {
        const __m128d m = _mm_and_pd(e, _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX)));
        return _mm_and_pd(_mm_cmplt_pd(m, _mm_set1_pd(0x1p-1000)),
                          _mm_cmpgt_pd(m, _mm_setzero_pd()));
    }

    TOVIX_AVX2_INLINE void Step(int j) {
        const __m128d x = _mm_loadh_pd(_mm_load_sd(pair[0].residual + j), pair[1].residual + j);
        const __m128d scaled = _mm_add_pd(
            _mm_add_pd(_mm_mul_pd(c1, scaledE1), _mm_mul_pd(c2, scaledE2)), _mm_mul_pd(x, scale));
        redo = _mm_or_pd(redo, _mm_cmp_pd(scaled, _mm_set1_pd(1073741824.0), _CMP_NLT_UQ));
        // At or below -34817, q falls under -32768.
        redo = _mm_or_pd(redo, _mm_cmp_pd(scaled, _mm_set1_pd(-34817.0), _CMP_NGT_UQ));
        const __m128i q = _mm_and_si128(
            _mm_add_epi32(_mm_cvttpd_epi32(scaled), _mm_set1_epi32(2048)), _mm_set1_epi32(~0xFFF));
        const __m128i code = _mm_min_epi32(q, _mm_set1_epi32(32767));
        left[j] = static_cast<std::uint16_t>(_mm_extract_epi16(code, 0));
        right[j] = static_cast<std::uint16_t>(_mm_extract_epi16(code, 2));
        scaledE2 = scaledE1;
        scaledE1 = _mm_sub_pd(_mm_cvtepi32_pd(_mm_min_epi32(q, fedHigh)), scaled);
        redo = _mm_or_pd(redo, NoteTiny(scaledE1));
    }

    // The errors after the pair, done again by the plain steps where noted.
    TOVIX_AVX2_INLINE void Finish(__m128d& e1, __m128d& e2) {
        const __m128d unscale = _mm_div_pd(_mm_set1_pd(1.0), scale); // a power of two: exact
        e1 = _mm_mul_pd(scaledE1, unscale);
        e2 = _mm_mul_pd(scaledE2, unscale);
        if (_mm_movemask_pd(redo) != 0) [[unlikely]] {
            XaErrorPair start;
            _mm_storel_pd(&start.e[0][0], startE1);
            _mm_storeh_pd(&start.e[1][0], startE1);
            _mm_storel_pd(&start.e[0][1], startE2);
            _mm_storeh_pd(&start.e[1][1], startE2);
            std::uint16_t(*codes)[kXaUnitSamples] =
                reinterpret_cast<std::uint16_t(*)[kXaUnitSamples]>(left);
            QuantizePairPlain(start, pair, codes, nullptr);
            e1 = _mm_set_pd(start.e[1][0], start.e[0][0]);
            e2 = _mm_set_pd(start.e[1][1], start.e[0][1]);
        }
    }

    const XaUnitPlan* pair;
    std::uint16_t* left;
    std::uint16_t* right;
    __m128d startE1, startE2;
    __m128d c1, c2, scale;
    __m128i fedHigh;
    __m128d scaledE1, scaledE2;
    __m128d redo;
};

// The next pair's plans may come from another thread's cache: a load that waited
// for them would stall the chain.
inline void PrefetchPair(const XaUnitPlan* pair) {
    const auto* bytes = reinterpret_cast<const char*>(pair);
    for (std::size_t line = 0; line < 2 * sizeof(XaUnitPlan); line += 64)
        __builtin_prefetch(bytes + line);
}

TOVIX_AVX2_INLINE __m128d LoadErrors(const XaErrorPair& errors, int j) {
    return _mm_set_pd(errors.e[1][j], errors.e[0][j]);
}

TOVIX_AVX2_INLINE void StoreErrors(XaErrorPair& errors, __m128d e1, __m128d e2) {
    _mm_storel_pd(&errors.e[0][0], e1);
    _mm_storeh_pd(&errors.e[1][0], e1);
    _mm_storel_pd(&errors.e[0][1], e2);
    _mm_storeh_pd(&errors.e[1][1], e2);
}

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
    __m128d e1 = LoadErrors(errors, 0);
    __m128d e2 = LoadErrors(errors, 1);
    for (int k = 0; k < pairs; ++k) {
        if (k + 1 < pairs)
            PrefetchPair(plans + 2 * k + 2);
        PairChain chain(plans + 2 * k, codes + 2 * k, e1, e2);
        std::optional<PairSearch> search;
        if constexpr (kSearch)
            search.emplace(next, k);
        for (int i = 0; i < kXaUnitSamples; i += 2) {
            chain.Step(i);
            chain.Step(i + 1);
            if constexpr (kSearch)
                search->Step(i);
        }
        // The plain redo leaves the search alone: it depends on the input only.
        if constexpr (kSearch)
            search->Finish();
        chain.Finish(e1, e2);
    }
    StoreErrors(errors, e1, e2);
}

// Two chains side by side: the true one, and one that starts from no error at all
// some pairs ahead. Both run on through the next pairs until the true chain meets
// the errors the one ahead had after the same pair: from there on the two are the
// same computation, so the codes ahead stand, and the true chain goes on from
// where the one ahead has got to. Since the errors die away through the filters,
// they meet after a few dozen pairs in practice; if they have not met within
// kMostPairsToMeet, the one ahead is given up and its codes are made again.
class PairsAhead {
public:
    static constexpr int kAhead = 160;
    static constexpr int kMostPairsToMeet = 160;

    PairsAhead(const XaPairRing& ring, int first, int count)
        : m_ring(ring), m_first(first), m_end(first + count) {}

    __attribute__((target("avx2"))) void Run(XaErrorPair& errors) {
        __m128d e1 = LoadErrors(errors, 0);
        __m128d e2 = LoadErrors(errors, 1);
        int k = m_first;
        while (k + kAhead + kAhead + kMostPairsToMeet <= m_end)
            k = Cycle(k, e1, e2);
        for (; k < m_end; ++k) {
            if (k + 1 < m_end)
                PrefetchPair(Plans(k + 1));
            PairChain chain(Plans(k), Codes(k), e1, e2);
            for (int j = 0; j < kXaUnitSamples; ++j)
                chain.Step(j);
            chain.Finish(e1, e2);
        }
        StoreErrors(errors, e1, e2);
    }

private:
    const XaUnitPlan* Plans(int k) const { return m_ring.plans + 2 * (k % m_ring.pairs); }
    std::uint16_t (*Codes(int k) const)[kXaUnitSamples] {
        return m_ring.codes + 2 * (k % m_ring.pairs);
    }

    // From the true errors at pair k; returns the pair the true chain has reached
    // and its errors.
    __attribute__((target("avx2"))) int Cycle(int k, __m128d& e1, __m128d& e2) {
        const int ahead = k + kAhead;
        __m128d a1 = _mm_setzero_pd();
        __m128d a2 = _mm_setzero_pd();
        for (int i = 0;; ++i) {
            PrefetchPair(Plans(ahead + i + 1)); // the true chain's next pair is cached already
            PairChain chain(Plans(k + i), Codes(k + i), e1, e2);
            PairChain chainAhead(Plans(ahead + i), Codes(ahead + i), a1, a2);
            for (int j = 0; j < kXaUnitSamples; ++j) {
                chain.Step(j);
                chainAhead.Step(j);
            }
            chain.Finish(e1, e2);
            chainAhead.Finish(a1, a2);
            _mm_store_pd(m_aheadErrors[i][0], a1);
            _mm_store_pd(m_aheadErrors[i][1], a2);
            if (i < kAhead)
                continue;
            // The true chain is now past pair ahead + (i - kAhead).
            const int met = i - kAhead;
            // Equal bits, not just equal values: 0 and -0 must not pass for one another.
            if (SameBits(e1, m_aheadErrors[met][0]) && SameBits(e2, m_aheadErrors[met][1])) {
                e1 = a1;
                e2 = a2;
                return ahead + i + 1;
            }
            if (met + 1 == kMostPairsToMeet)
                return k + i + 1; // given up: the true chain goes on alone
        }
    }

    __attribute__((target("avx2"))) static bool SameBits(__m128d v, const double* stored) {
        return _mm_movemask_epi8(_mm_cmpeq_epi64(
                   _mm_castpd_si128(v),
                   _mm_load_si128(reinterpret_cast<const __m128i*>(stored)))) == 0xFFFF;
    }

    const XaPairRing& m_ring;
    int m_first;
    int m_end;
    alignas(16) double m_aheadErrors[kAhead + kMostPairsToMeet][2][2];
};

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

void XaQuantizePairsAhead(XaErrorPair& errors, const XaPairRing& ring, int first, int count) {
#ifdef TOVIX_XA_AVX2
    if (HasAvx2()) {
        PairsAhead(ring, first, count).Run(errors);
        return;
    }
#endif
    for (int k = first; k < first + count; ++k) {
        const int slot = 2 * (k % ring.pairs);
        XaQuantizePairs(errors, ring.plans + slot, 1, ring.codes + slot, nullptr);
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
