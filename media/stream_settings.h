#pragma once
// How a stream plays, as one value: what the stream-mode code packs, and what a
// KOVA writer (STR or BS) encodes each frame under.

#include <cstdint>

struct StreamSettings {
    double fps = 15.0;          // one of the frame-rate table's rates
    bool leap2 = false;         // the interleaver's second leap variant
    bool leap = false;          // a leap sector now and then
    std::uint16_t channels = 1; // interleaved streams, 1 to 8
    bool audio = false;         // XA sound sectors stand among the video
    bool doubleSpeed = true;    // x2 CD-ROM, else x1
    bool is37_8kHz = true;      // XA at 37.8 kHz, else 18.9 kHz
    bool stereo = true;
};

struct KovaWriterSettings {
    StreamSettings stream;
    // The stream mode gives each frame its sectors; else the byte limit holds.
    bool modeControlled = true;
    std::uint32_t limit = 0;  // bytes a frame may take
    bool fixedSize = false;   // every frame padded to the limit's sectors
    std::uint8_t version = 2; // KOVA image version 2 or 3

    // The stream mode a writer sets: writers have no second leap variant.
    StreamSettings WriterMode() const {
        StreamSettings mode = stream;
        mode.leap2 = false;
        return mode;
    }
};
