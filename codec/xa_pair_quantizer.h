#pragma once
// The quantiser of a stereo pair's units, left and right in turn: the one part of
// the XA coder where each sample waits for the one before it.

#include "codec/xa_channel.h"

#include <cstdint>

// The last two quantisation errors of each channel: e[channel][0] the last.
struct XaErrorPair {
    double e[2][2];
};

// Quantises plans in slots left 0, right 0, left 1 ... (pairs of them) into codes,
// moving errors on, and runs the search next (when given) in the shadow of the
// quantiser's chain. The fastest kernel the processor has.
void XaQuantizePairs(XaErrorPair& errors, const XaUnitPlan* plans, int pairs,
                     std::uint16_t (*codes)[kXaUnitSamples], const XaPairSearch* next);
// Pairs that lie in a ring: pair k's plans and codes are in slots 2 (k % pairs) and
// 2 (k % pairs) + 1.
struct XaPairRing {
    const XaUnitPlan* plans;
    std::uint16_t (*codes)[kXaUnitSamples];
    int pairs;
};
// The same as XaQuantizePairs on pairs first .. first + count - 1 of a ring without
// a search, faster over long runs: the chain also runs ahead from a guess, and
// keeps what it made there once the true chain has caught up with it.
void XaQuantizePairsAhead(XaErrorPair& errors, const XaPairRing& ring, int first, int count);
// The same, one plain step at a time: the reference the kernel is tested against.
void XaQuantizePairsPlain(XaErrorPair& errors, const XaUnitPlan* plans, int pairs,
                          std::uint16_t (*codes)[kXaUnitSamples], const XaPairSearch* next);
