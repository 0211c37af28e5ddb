#pragma once
// Streaming sample-rate converter for one channel of 16-bit PCM: every output is a
// 4-tap filter over the latest input samples with coefficients chosen by the
// fractional position. The delay line, position and unfinished work carry over
// between blocks, so the output does not depend on where the input is cut. At equal
// rates it copies.

#include "codec/xa_resample_kernel.h"

#include <cstdint>
#include <memory>

class CResampler {
public:
    CResampler(double inputRate, double outputRate);

    // Consumes all n input samples and writes the outputs that became computable.
    // Returns 1, or 0 when more than max outputs would be needed (or an equal-rate
    // block is larger than max, or the rates make no step). *produced always holds
    // the number of samples written to out.
    int Convert(const std::int16_t* in, std::uint16_t n, std::int16_t* out, std::uint16_t* produced,
                std::uint16_t max);

    // Convert on a stereo pair's left and right blocks of n samples each. Two
    // resamplers that have run in step (same rates, same blocks so far) share the
    // position work; the result and *produced are the left channel's, as when
    // calling Convert on each.
    static int ConvertPair(CResampler& left, CResampler& right, const std::int16_t* inLeft,
                           const std::int16_t* inRight, std::uint16_t n, std::int16_t* outLeft,
                           std::int16_t* outRight, std::uint16_t* produced, std::uint16_t max);

    // Whether ConvertPair can share the position work of the two (what
    // ConvertInterleaved needs).
    static bool InStep(const CResampler& left, const CResampler& right);
    // ConvertPair on two resamplers in step, their n input samples each given as
    // pairs (left, right, left ...): the same results.
    static int ConvertInterleaved(CResampler& left, CResampler& right, const std::int16_t* pairs,
                                  std::uint16_t n, std::int16_t* outLeft, std::int16_t* outRight,
                                  std::uint16_t* produced, std::uint16_t max);

    // Sets the step and the start position, builds the rate-modulation table and
    // clears the delay line; returns the steps taken to bring a negative start to 0.
    int Setup(double step, double startOffset, double depth, int tableLength, int hold);
    // A cyclic table of rate factors 2^(depth sin(i 2pi / length)) averaging 1.0;
    // the first `hold` factors are 1.0.
    void BuildVtbl(double depth, int length, int hold);

private:
    void SetInput(const std::int16_t* block, std::uint16_t n);
    std::int64_t LoadSamples(std::int64_t n);
    // Runs outputs over each channel's delay line followed by its input samples,
    // window[c][0..last], with one position for all the channels (in step); true
    // when out filled up. kUnitRates: every rate factor is 1.0.
    // kInterleaved: one window holding both channels' samples pair by pair.
    template <bool kUnitRates, int kChannels, bool kInterleaved = false>
    static bool RunWindows(CResampler* const* channel, const double* const* window,
                           std::int64_t last, std::int16_t* const* out, std::uint16_t& produced,
                           std::uint16_t max);
    double NextRate();
    void ResetDelayLine();

    // The delay line, oldest sample first.
    std::int16_t m_delay[kResampleTaps] = {};

    double m_step = 1.0;
    bool m_stepValid = false;
    double m_position = 0.0;    // of the next output, in input samples
    std::int64_t m_ip = 0;      // its integer part as last taken
    std::int64_t m_pending = 0; // input samples owed to the delay line

    const std::int16_t* m_cursor = nullptr;
    const std::int16_t* m_end = nullptr;

    int m_hold = 0;
    std::unique_ptr<double[]> m_vtbl;
    int m_vtblLength = 0;
    int m_vtblCursor = 0;
    bool m_unitRates = true; // every factor is exactly 1.0

    std::uint16_t m_preload = 0;
    double m_inputRate;
    double m_outputRate;
};
