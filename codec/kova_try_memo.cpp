#include "codec/kova_try_memo.h"

#include "codec/kova_bitstream.h"

#include <algorithm>
#include <cstring>

void KovaTryMemo::Clear() {
    std::fill(std::begin(m_sizes), std::end(m_sizes), KovaTry{});
    m_writtenScale = 0;
    m_answered = 0;
}

KovaTry KovaMemoTryCoder::CodeTry(std::uint16_t scale, unsigned slot) {
    std::uint32_t* words = m_slots + std::size_t{slot} * m_slotWords;
    if (scale < KovaTryMemo::kScales && m_memo.m_writtenScale == scale) {
        ++m_memo.m_answered;
        std::copy_n(m_memo.m_words.data(), m_memo.m_written.bits / 32, words);
        return m_memo.m_written;
    }
    if (!m_learn && scale < KovaTryMemo::kScales && m_memo.m_sizes[scale].used)
        return CountTry(scale, slot, ~std::uint64_t{0});
    KovaTry t = m_coder.CodeTry(scale, slot);
    if (scale >= KovaTryMemo::kScales || !m_learn)
        return t;
    t.used = true;
    m_memo.m_sizes[scale] = t;
    // An incomplete try is not worth keeping: the search only learns from it that it is
    // too large.
    if (!t.overflow && t.bits / 32 <= m_slotWords) {
        m_memo.m_words.resize(m_slotWords);
        std::copy_n(words, t.bits / 32, m_memo.m_words.data());
        m_memo.m_written = t;
        m_memo.m_writtenScale = scale;
    }
    return t;
}

KovaTry KovaMemoTryCoder::CountTry(std::uint16_t scale, unsigned slot, std::uint64_t stopAbove) {
    if (scale < KovaTryMemo::kScales && m_memo.m_sizes[scale].used) {
        ++m_memo.m_answered;
        KovaTry t = m_memo.m_sizes[scale];
        t.written = false; // the slot does not hold it
        return t;
    }
    KovaTry t = m_coder.CountTry(scale, slot, stopAbove);
    if (scale < KovaTryMemo::kScales && m_learn) {
        t.used = true;
        m_memo.m_sizes[scale] = t;
    }
    return t;
}

namespace {

// Stands for the tries the memo does not hold: the search that asks for one is of no use.
class MissingTries : public KovaTryCoder {
public:
    KovaTry CodeTry(std::uint16_t scale, unsigned) override {
        m_missing = true;
        KovaTry t;
        t.scale = scale;
        t.overflow = true;
        return t;
    }
    bool Missing() const { return m_missing; }

private:
    bool m_missing = false;
};

} // namespace

std::uint32_t KovaFitFromMemo(KovaTryMemo& memo, std::uint32_t* words, std::uint32_t budget,
                              double ratio, std::uint16_t startScale, std::uint16_t* usedScale,
                              KovaSearchReporter& reporter) {
    if (budget == 0)
        return 0;
    MissingTries missing;
    // Every slot in the one place: the only try that can be written is the memo's own.
    KovaMemoTryCoder coder(missing, memo, words, 0, false);
    const KovaSearchResult result = KovaFitToBudget(coder, budget, ratio, startScale, reporter);
    if (missing.Missing() || result.abandoned || result.chosen.overflow || !result.chosen.written)
        return 0;
    const std::uint32_t bytes = result.chosen.bits / 8;
    if (bytes > 4) {
        words[0] =
            (std::uint32_t{KovaCodeCountField(result.chosen.codes)} << 16) | (words[0] & 0xFFFFu);
        SwapHalfwords(words, bytes / 4);
    }
    if (usedScale)
        *usedScale = result.chosen.scale;
    return bytes;
}
