#pragma once
// The KOVA image codec as its users see it: set a size and decode, or initialise for
// RGB24 input and an image version and encode frames within a byte budget.
//
// An encoded frame lies in the codec's own buffer until the next encode, Init or
// destruction. A decode halfword-swaps the caller's bitstream buffer in place, so the
// buffer must be read afresh before it is decoded again.

#include <cstdint>
#include <memory>

#include "codec/kova_size_search.h"

class CKovaEngine;

inline constexpr std::uint32_t kKovaInputRgb24 = 0;
inline constexpr double kKovaMinFillRatio = 0.9; // what every caller passes

class CKovaCodec {
public:
    // For reading: no size yet, NeedsSetup() is true until SetSize.
    CKovaCodec();
    // Ready at once: Init with these arguments (a failure shows in NeedsSetup()).
    CKovaCodec(std::uint32_t inputKind, std::uint16_t width, std::uint16_t height,
               std::uint8_t version, std::uint32_t reserved1 = 0, std::uint32_t reserved2 = 0);
    virtual ~CKovaCodec();
    CKovaCodec(const CKovaCodec&) = delete;
    CKovaCodec& operator=(const CKovaCodec&) = delete;

    // The frame size for decoding; allocates nothing.
    bool SetSize(std::uint16_t width, std::uint16_t height);
    // Prepares encoding: input kind 0 (packed RGB24), image version 2 or 3, reserved 0, 0.
    bool Init(std::uint32_t inputKind, std::uint16_t width, std::uint16_t height,
              std::uint8_t version, std::uint32_t reserved1 = 0, std::uint32_t reserved2 = 0);
    bool NeedsSetup() const;

    // Encodes one top-down packed RGB24 frame. *out receives the frame inside the codec's
    // buffer; the result is its size in bytes (a multiple of 4), 0 on failure. Budget 0
    // means one try at the start scale; a start scale of 0 means 32. *usedScale
    // receives the scale of the frame, for the next frame's start. The size search
    // reports to reporter; without one, no turns and its text on the warning road.
    std::uint32_t EncodeFrame(const std::uint8_t* image, std::uint32_t** out, std::uint32_t budget,
                              double ratio, std::uint16_t startScale, std::uint16_t* usedScale,
                              KovaSearchReporter* reporter = nullptr);
    // Decodes size bytes (ceil(size / 4) words) into width x height packed RGB24; false
    // when the frame is refused or damaged.
    bool DecodeFrame(std::uint32_t* bitstream, std::uint32_t size, std::uint8_t* rgb);

    CKovaEngine* Engine() const { return m_engine.get(); }

private:
    std::unique_ptr<CKovaEngine> m_engine;
};

// No turns; a text goes to the warning road like every other codec message.
KovaSearchReporter& KovaWarningReporter();
