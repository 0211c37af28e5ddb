#pragma once
// The quantiser search that fits a frame into a byte budget: a bisection over the
// scales 1 to 63 that accepts the first try whose size lies between ratio x budget and
// the budget. The search decides; the coder behind KovaTryCoder writes the bits.

#include <cstdint>
#include <string>

// One coded try, as a slot remembers it.
struct KovaTry {
    std::uint16_t scale = 0;
    std::uint32_t bits = 0;  // a multiple of 32
    std::uint32_t codes = 0; // run-level codes of the frame
    bool overflow = false;   // the try did not fit its slot and is incomplete
    bool used = false;
    bool written = true; // false: only its size is known (see CountTry)
};

class KovaTryCoder {
public:
    virtual ~KovaTryCoder() = default;
    // Codes the whole frame at the scale into the slot (0 to 2).
    virtual KovaTry CodeTry(std::uint16_t scale, unsigned slot) = 0;
    // Learns the size of a try, and its code total, without having to write its bits
    // (then written is false); once more than stopAbove bits are known, it may stop
    // with the bits so far. The search writes the try it settles on with CodeTry.
    virtual KovaTry CountTry(std::uint16_t scale, unsigned slot, std::uint64_t stopAbove) {
        (void)stopAbove;
        return CodeTry(scale, slot);
    }
};

class KovaSizeSearch {
public:
    KovaSizeSearch(std::uint32_t budget, double ratio, std::uint16_t startScale);

    std::uint16_t Scale() const { return m_current; }
    std::uint64_t UpperBits() const { return m_upperBits; }
    std::uint64_t LowerBits() const { return m_lowerBits; }
    bool Done() const { return m_done; }
    // Whether a try of the current scale with too many bits would end the search and be
    // its result, so that its full size matters.
    bool TooManyEnds() const { return m_current >= m_upper; }

    // Judges a try of the current scale: true when it is accepted.
    bool Accept(std::uint64_t bits, bool overflow = false);
    // Moves to the next scale to try; false when the search has ended on the current one.
    bool NextScale();

private:
    std::uint16_t m_upper = 63;
    std::uint16_t m_lower = 0;
    std::uint16_t m_current;
    std::uint64_t m_upperBits;
    std::uint64_t m_lowerBits;
    bool m_tooFew = true; // direction of the last try
    bool m_done = false;
    bool m_firstStep = true;
};

// A frame that does not fit its budget, told as values: a search run ahead whose result
// may never be used builds no text (and allocates nothing) for it.
struct KovaDoesNotFit {
    long bytes = 0;
    bool doubt = false; // the search ended short of the largest scale
    // "Failed to encode this frame into <bytes> bytes", led by "??? " when in doubt.
    std::string Text() const;
};

// Whoever runs the search hears from it here: a turn after every try (a job pumps
// its messages there) and a frame that does not fit its budget. The search itself
// shows nothing.
class KovaSearchReporter {
public:
    virtual ~KovaSearchReporter() = default;
    virtual void TryCoded() = 0;
    virtual void FrameDoesNotFit(const KovaDoesNotFit& frame) = 0;
    // Asked after a try that the search would follow with another: false when its
    // result is no longer wanted, so that it stops there.
    virtual bool KeepSearching() { return true; }
};

struct KovaSearchResult {
    unsigned slot = 0;
    KovaTry chosen;
    // The reporter stopped the search after the try `chosen`, which did not end it:
    // the search has no result.
    bool abandoned = false;
};

// Runs the search: codes tries through the coder (the reporter's turn after each),
// reuses a try still held in one of the three slots, and reports a frame that does
// not fit. Only the first try is written as it is made (it is the likeliest result
// when the scale is carried from the last frame); later ones are counted, and the one
// chosen is written at the end unless it already is. A search the reporter stops
// ends, abandoned, after the try it has just coded.
KovaSearchResult KovaFitToBudget(KovaTryCoder& coder, std::uint32_t budget, double ratio,
                                 std::uint16_t startScale, KovaSearchReporter& reporter);
