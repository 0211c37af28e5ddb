#pragma once
// What the size search learned of one frame's tries, kept with the frame so that the
// search can be run again from another start scale without coding the same tries
// again. The size of a try depends only on the frame, its scale and the tables, so a
// search that asks again for a scale it knows gets the answer it would have had; only
// the choice among the scales depends on the start. The try last written is kept
// whole, so that a search that settles on it again need not write it again.
//
// Sizes are kept as the search learnt them: a count that stopped once it was past the
// budget stands for any count past it, which is all the search asks of it. A memo
// therefore holds for one budget; whoever changes the budget clears it.

#include "codec/kova_size_search.h"
#include "codec/words_for_overwrite.h"

#include <cstdint>
#include <vector>

class KovaTryMemo {
public:
    void Clear();
    // Room for a written try of this many words, made beforehand so that no frame
    // allocates; only the words of the try written are ever read.
    void Reserve(std::uint32_t words) { m_words.resize(words); }
    // Tries answered from the memo since the last Clear, and tries coded.
    unsigned Answered() const { return m_answered; }

private:
    friend class KovaMemoTryCoder;
    static constexpr int kScales = 64;
    KovaTry m_sizes[kScales]{};       // used: known
    std::uint16_t m_writtenScale = 0; // 0: none kept
    KovaTry m_written{};
    WordsForOverwrite m_words;
    unsigned m_answered = 0;
};

// The frame as a search from startScale within budget would encode it, finished as
// EncodeFrame finishes it, into words (room for one slot), found from the memo alone,
// with the search's turns and texts to reporter; 0 when the search needs a try the memo
// does not hold or the reporter stops it (then the reporter has heard nothing that
// counts: the caller discards it).
std::uint32_t KovaFitFromMemo(KovaTryMemo& memo, std::uint32_t* words, std::uint32_t budget,
                              double ratio, std::uint16_t startScale, std::uint16_t* usedScale,
                              KovaSearchReporter& reporter);

// A coder that answers from the memo what it knows and has `coder` code the rest,
// keeping what it learns. Written tries go to slot i of the buffer at
// slots + i x slotWords, as the engine's own coder writes them. A coder that does not
// learn answers a try to be written from its size alone where the memo does not hold
// it whole: the search only learns its size from it, and has the try it settles on
// written again at the end.
class KovaMemoTryCoder : public KovaTryCoder {
public:
    KovaMemoTryCoder(KovaTryCoder& coder, KovaTryMemo& memo, std::uint32_t* slots,
                     std::uint32_t slotWords, bool learn = true)
        : m_coder(coder), m_memo(memo), m_slots(slots), m_slotWords(slotWords), m_learn(learn) {}

    KovaTry CodeTry(std::uint16_t scale, unsigned slot) override;
    KovaTry CountTry(std::uint16_t scale, unsigned slot, std::uint64_t stopAbove) override;

private:
    KovaTryCoder& m_coder;
    KovaTryMemo& m_memo;
    std::uint32_t* m_slots;
    std::uint32_t m_slotWords;
    bool m_learn;
};
