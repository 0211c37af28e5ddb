#include "codec/xa_pair_quantizer.h"

#include "codec/xa_filter_search.h"
#include "codec/xa_quantizer_lane.h"

#include <algorithm>
#include <array>
#include <immintrin.h>
#include <optional>
#include <utility>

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

// Chains side by side in lanes: a run of pairs is cut into segments, one a lane,
// the first lane's chain from the true errors, every other from no error at all.
// Once a lane is through its segment it runs on into the next one until its errors
// meet, bit for bit, those the next lane had after the same pair: from there on
// the two are the same computation, so the next lane's codes stand (every code
// before the meeting is written again by the lane that meets it, later), and the
// true chain has reached the end of the next lane's segment. Since the errors die
// away through the filters, they meet after a few dozen pairs in practice. Where a
// lane has not met the next within kMostPairsToMeet, the true chain is known only
// up to there, and the rest of the run is done again from that point.
class PairsAhead {
public:
    static constexpr int kLanes = 2;
    static constexpr int kMinSegment = 128;
    static constexpr int kMostPairsToMeet = 256;

    PairsAhead(const XaPairRing& ring, int first, int count)
        : m_ring(ring), m_first(first), m_end(first + count) {}

    __attribute__((target("avx2"))) void Run(XaErrorPair& errors) {
        __m128d e1 = LoadErrors(errors, 0);
        __m128d e2 = LoadErrors(errors, 1);
        int k = m_first;
        while (m_end - k >= kLanes * kMinSegment)
            k = Round<kLanes>(k, e1, e2);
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

    struct Lane {
        int pos;   // the pair it codes next
        int start; // of its segment
        int stop;  // its segment's end, the next lane's start
        enum { kOwn, kMeeting, kDone } phase;
        bool met;
        __m128d e1, e2;
    };

    // From the true errors at pair k, over the pairs to the end of the run; returns
    // the pair the true chain has reached and its errors.
    template <int kCount>
    __attribute__((target("avx2"))) int Round(int k, __m128d& e1, __m128d& e2) {
        const int segment = (m_end - k) / kCount;
        Lane lane[kCount];
        for (int i = 0; i < kCount; ++i) {
            Lane& l = lane[i];
            l.start = l.pos = k + i * segment;
            l.stop = i + 1 == kCount ? m_end : l.start + segment;
            l.phase = Lane::kOwn;
            l.met = false;
            l.e1 = l.e2 = _mm_setzero_pd();
        }
        lane[0].e1 = e1;
        lane[0].e2 = e2;
        for (int busy = kCount; busy > 0;) {
            std::array<PairChain, kCount> chain =
                Chains(lane, std::make_integer_sequence<int, kCount>{});
            for (int j = 0; j < kXaUnitSamples; ++j) {
#pragma GCC unroll 3
                for (int i = 0; i < kCount; ++i)
                    chain[i].Step(j);
            }
#pragma GCC unroll 3
            for (int i = 0; i < kCount; ++i)
                busy -= MoveOn<kCount>(lane, i, chain[i]);
        }
        for (int i = 0; i + 1 < kCount; ++i) {
            if (!lane[i].met) { // the true chain is known as far as this lane got
                e1 = lane[i].e1;
                e2 = lane[i].e2;
                return lane[i].pos;
            }
        }
        e1 = lane[kCount - 1].e1;
        e2 = lane[kCount - 1].e2;
        return m_end;
    }

    // Each lane's chain for its next pair; an idle lane runs on a silent pair, so
    // that the steps need no test.
    template <int... kLane>
    __attribute__((target("avx2"), always_inline)) inline std::array<PairChain, sizeof...(kLane)>
    Chains(const Lane* lane, std::integer_sequence<int, kLane...>) {
        return {Chain(lane[kLane])...};
    }
    __attribute__((target("avx2"), always_inline)) inline PairChain Chain(const Lane& lane) {
        if (lane.phase == Lane::kDone)
            return PairChain(m_silent, m_scratch, _mm_setzero_pd(), _mm_setzero_pd());
        PrefetchPair(Plans(lane.pos + 1 < m_end ? lane.pos + 1 : lane.pos));
        return PairChain(Plans(lane.pos), Codes(lane.pos), lane.e1, lane.e2);
    }

    // Lane i after its pair: records or compares its errors; 1 when it is done.
    template <int kCount>
    __attribute__((target("avx2"))) int MoveOn(Lane* lane, int i, PairChain& chain) {
        Lane& l = lane[i];
        if (l.phase == Lane::kDone)
            return 0;
        chain.Finish(l.e1, l.e2);
        const int pos = l.pos++;
        if (l.phase == Lane::kOwn) {
            const int index = pos - l.start;
            if (i > 0 && index < kMostPairsToMeet) {
                _mm_store_pd(m_errors[i][index][0], l.e1);
                _mm_store_pd(m_errors[i][index][1], l.e2);
            }
            if (l.pos != l.stop)
                return 0;
            const bool last = i + 1 == kCount; // meets none
            l.phase = last ? Lane::kDone : Lane::kMeeting;
            return last ? 1 : 0;
        }
        if (i + 1 >= kCount) [[unlikely]] // only a lane before the last meets
            return 0;
        const Lane& next = lane[i + 1];
        const int index = pos - next.start;
        // Equal bits, not just equal values: 0 and -0 must not pass for one another.
        l.met =
            SameBits(l.e1, m_errors[i + 1][index][0]) && SameBits(l.e2, m_errors[i + 1][index][1]);
        const bool out = index + 1 == std::min(kMostPairsToMeet, next.stop - next.start);
        if (!l.met && !out)
            return 0;
        l.phase = Lane::kDone;
        return 1;
    }

    __attribute__((target("avx2"))) static bool SameBits(__m128d v, const double* stored) {
        return _mm_movemask_epi8(_mm_cmpeq_epi64(
                   _mm_castpd_si128(v),
                   _mm_load_si128(reinterpret_cast<const __m128i*>(stored)))) == 0xFFFF;
    }

    const XaPairRing& m_ring;
    int m_first;
    int m_end;
    XaUnitPlan m_silent[2];
    std::uint16_t m_scratch[2][kXaUnitSamples];
    // Each lane's errors after the first pairs of its segment.
    alignas(16) double m_errors[kLanes][kMostPairsToMeet][2][2];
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
