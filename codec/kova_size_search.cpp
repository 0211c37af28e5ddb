#include "codec/kova_size_search.h"

#include "codec/kova_bitstream.h"
#include "platform/message_text.h"

#include <algorithm>

KovaSizeSearch::KovaSizeSearch(std::uint32_t budget, double ratio, std::uint16_t startScale)
    : m_current(startScale == 0 ? kKovaSearchStartScale
                                : std::min<std::uint16_t>(startScale, kKovaMaxScale)),
      m_upperBits(std::uint64_t{budget} * 8) {
    // Truncated toward zero; a ratio outside what can be meant gives the nearest bound.
    const double lower = 8.0 * budget * ratio;
    if (!(lower > 0))
        m_lowerBits = 0;
    else if (lower >= static_cast<double>(m_upperBits))
        m_lowerBits = m_upperBits;
    else
        m_lowerBits = static_cast<std::uint64_t>(lower);
}

bool KovaSizeSearch::Accept(std::uint64_t bits, bool overflow) {
    if (overflow || bits > m_upperBits) {
        m_tooFew = false;
        return false;
    }
    if (bits >= m_lowerBits)
        return true;
    m_tooFew = true;
    return false;
}

bool KovaSizeSearch::NextScale() {
    if (m_tooFew)
        m_upper = m_current;
    else
        m_lower = m_current;
    std::uint16_t candidate = static_cast<std::uint16_t>((m_lower + m_upper + 1) / 2);
    if (m_firstStep && candidate != m_current) {
        m_firstStep = false;
        candidate =
            static_cast<std::uint16_t>(candidate > m_current ? m_current + 1 : m_current - 1);
    }
    if (candidate == m_current) {
        m_done = true;
        return false;
    }
    m_current = candidate;
    return true;
}

std::string KovaDoesNotFit::Text() const {
    return (doubt ? "??? " : "") + MessageText("Failed to encode this frame into %ld bytes", bytes);
}

KovaSearchResult KovaFitToBudget(KovaTryCoder& coder, std::uint32_t budget, double ratio,
                                 std::uint16_t startScale, KovaSearchReporter& reporter) {
    KovaSizeSearch search(budget, ratio, startScale);
    KovaTry slots[kKovaTrySlots];
    unsigned next = 0;
    KovaSearchResult result;
    for (bool first = true;; first = false) {
        // A try with too many bits only has to show that it has; it need not be finished.
        const std::uint64_t stopAbove =
            budget == 0 || search.TooManyEnds() ? ~std::uint64_t{0} : search.UpperBits();
        KovaTry t = first ? coder.CodeTry(search.Scale(), next)
                          : coder.CountTry(search.Scale(), next, stopAbove);
        reporter.TryCoded();
        t.used = true;
        slots[next] = t;
        result = {next, t};
        next = (next + 1) % kKovaTrySlots;

        if (budget == 0 || search.Accept(t.bits, t.overflow) || !search.NextScale())
            break;
        // A try of this scale still held in a slot is taken as it stands.
        const KovaTry* kept = nullptr;
        for (unsigned i = 0; i < kKovaTrySlots; ++i)
            if (slots[i].used && slots[i].scale == search.Scale()) {
                kept = &slots[i];
                result = {i, *kept};
            }
        if (kept)
            break;
        // Only before another try: the search's end costs at most the write of its result.
        if (!reporter.KeepSearching()) {
            result.abandoned = true;
            return result;
        }
    }
    if (!result.chosen.written) {
        result.chosen = coder.CodeTry(result.chosen.scale, result.slot);
        result.chosen.used = true;
    }
    if (budget != 0 && (result.chosen.overflow || std::uint64_t{budget} * 8 < result.chosen.bits)) {
        // Short of the largest scale the search should have found room: say so.
        reporter.FrameDoesNotFit({static_cast<long>(budget), result.chosen.scale < kKovaMaxScale});
    }
    return result;
}
