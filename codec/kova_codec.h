#pragma once
// The KOVA image codec as its users see it: set a size and decode, or initialise for
// RGB24 input and an image version and encode frames within a byte budget.
//
// An encoded frame lies in the codec's own buffer until the next encode, Init or
// destruction. A decode halfword-swaps the caller's bitstream buffer in place, so the
// buffer must be read afresh before it is decoded again.

#include <cstdint>
#include <memory>
#include <span>

#include "codec/kova_frames_ahead.h"
#include "codec/kova_size_search.h"

class CKovaEngine;
class LateFrame;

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
    // Threads an encode may use: 0 (the default) as many as the machine offers, 1 only the
    // caller's. Every setting gives the same bytes.
    void SetThreads(unsigned threads);

    // Encodes one frame of 24-bit pixels. *out receives the frame inside the codec's
    // buffer; the result is its size in bytes (a multiple of 4), 0 on failure. Budget 0
    // means one try at the start scale; a start scale of 0 means 32. *usedScale
    // receives the scale of the frame, for the next frame's start. The size search
    // reports to reporter; without one, no turns and its text on the warning road.
    // Either layout of the same pixels gives the same bytes. late, when set, is the
    // buffer image lies in, whose pixels may not be in it yet (a frame announced late
    // and read by the thread that encoded it ahead): it is read in before the codec
    // encodes from image itself, and without it nothing is encoded.
    std::uint32_t EncodeFrame(FramePixels image, std::uint32_t** out, std::uint32_t budget,
                              double ratio, std::uint16_t startScale, std::uint16_t* usedScale,
                              KovaSearchReporter* reporter = nullptr,
                              const LateFrame* late = nullptr);
    // The same for a top-down packed RGB24 frame.
    std::uint32_t EncodeFrame(const std::uint8_t* image, std::uint32_t** out, std::uint32_t budget,
                              double ratio, std::uint16_t startScale, std::uint16_t* usedScale,
                              KovaSearchReporter* reporter = nullptr) {
        return EncodeFrame(FramePixels{image}, out, budget, ratio, startScale, usedScale, reporter);
    }
    // How many frames after the one about to be encoded are worth announcing: 0 when the
    // encoder has one thread.
    unsigned FramesAhead() const;
    // Frame `current` of a sequence the caller numbers in order is the next to be
    // encoded, from startScale and with the fill ratio; next holds the frames after it,
    // which may then be encoded ahead on other threads; their pixels must stay where
    // they are, unchanged, until each frame's turn, until an announcement leaves it out,
    // or until the codec ends or is set up again. The next EncodeFrame is taken
    // to be frame `current`: where what ran ahead for it still holds, its result is
    // used, with the same bytes, turns and texts as an encode of its own. lastOnes: no
    // frame of the sequence comes after those in next.
    void AnnounceFrames(std::uint64_t current, std::uint16_t startScale, double ratio,
                        std::span<const KovaUpcomingFrame> next, bool lastOnes = false);
    // How many encodes so far took what had run ahead.
    std::uint64_t FramesTakenFromAhead() const { return m_takenFromAhead; }
    // How many searches of frames ahead stopped early, since the frames' inputs had
    // changed, in the frames ahead of the current threads.
    std::uint64_t SearchesStoppedAhead() const;

    // Decodes size bytes (ceil(size / 4) words) into width x height packed RGB24; false
    // when the frame is refused or damaged.
    bool DecodeFrame(std::uint32_t* bitstream, std::uint32_t size, std::uint8_t* rgb);

    CKovaEngine* Engine() const { return m_engine.get(); }

private:
    // The frames ahead for the engine's size, version and threads; null when none.
    KovaFramesAhead* Ahead();

    std::unique_ptr<CKovaEngine> m_engine;
    std::unique_ptr<KovaFramesAhead> m_ahead;
    unsigned m_aheadThreads = 0;
    bool m_announced = false; // the next encode is frame m_current
    std::uint64_t m_current = 0;
    std::uint64_t m_takenFromAhead = 0;
};

// No turns; a text goes to the warning road like every other codec message.
KovaSearchReporter& KovaWarningReporter();
