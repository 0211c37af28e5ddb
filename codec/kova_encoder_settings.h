#pragma once
// The few things in which the KOVA encoders of the two builds differ, held in one
// record: the forward transform, the quantiser shift with its rounding term, and the
// escape code. One record is in force for the whole program; a build installs its
// own at start-up, before anything is encoded.

#include <cstdint>

using KovaForwardTransform = void (*)(std::int32_t* out, const std::int32_t* in);

struct KovaEncoderSettings {
    KovaForwardTransform forwardDct; // out may equal in; the encoder transforms in place
    unsigned quantShift;             // levels and DC are (x + quantRound) >> quantShift
    std::int32_t quantRound;
    std::uint32_t escapeCode; // written in escapeBits bits before a 16-bit run-level word
    unsigned escapeBits;
    const char* name; // the transform's name where a build gives one, else null
};

// The fast transform with the shift 11 and rounding term 1 << 10.
const KovaEncoderSettings& KovaDefaultEncoderSettings();

void KovaSetEncoderSettings(const KovaEncoderSettings& settings);
const KovaEncoderSettings& KovaCurrentEncoderSettings();
