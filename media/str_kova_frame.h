#pragma once
// The codec steps that the STR stream and the BS sequence share: encoding one
// 24-bit frame (packed RGB24 or DIB) within a byte budget, and decoding a stored bitstream back to
// packed RGB24 or to a DIB. Both set the codec up on first use and bound the frame
// size before anything is allocated.

#include <cstdint>
#include <span>

#include "codec/dyn_array.h"
#include "codec/kova_codec.h"

struct KovaEncodeRequest {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t version = 2;
    std::uint32_t budget = 0;                 // bytes; 0 sets no budget
    FrameLayout layout = FrameLayout::kRgb24; // of the frames given
};

// The encoded frame (inside the codec's own buffer, valid until its next encode), or
// empty when the codec could not be set up, the frame buffer is smaller than the
// frame in the request's layout or the encoder gave nothing. scale is the start
// scale and receives the scale the frame ended with.
std::span<const std::uint8_t> EncodeKovaFrame(CKovaCodec& codec, const CDynArray& frame,
                                              const KovaEncodeRequest& request,
                                              std::uint16_t& scale);

// Tells the codec, before frame `index` is encoded with EncodeKovaFrame, about the
// frames after it: next[k] is frame index + 1 + k, to be encoded within budgets[k]
// bytes, and lastOnes says that no frame comes after them. A codec with threads
// encodes them ahead; the bytes are the same either way.
// Frames whose buffer is smaller than a frame are left out, with those after them.
// Such a codec is set up here if it needs to be, so that the frames after the first
// run ahead from the start; where it cannot be, nothing is said and nothing runs
// ahead, and the first encode tries again and says why.
void AnnounceKovaFrames(CKovaCodec& codec, const KovaEncodeRequest& request, std::int32_t index,
                        std::uint16_t scale, std::span<const CDynArray* const> next,
                        std::span<const std::uint32_t> budgets, bool lastOnes);

// Decodes bytes of bits (halfword-swapped in place by the codec) into rgb as packed
// RGB24 of width x height; false when the size is refused, the codec cannot be set
// up or the decoder refuses the frame.
bool DecodeKovaFrame(CKovaCodec& codec, CDynArray& bits, std::uint32_t bytes, std::uint32_t width,
                     std::uint32_t height, CDynArray& rgb);

// The same into dib as a bottom-up 24-bit DIB, going through WorkFrameBuffer; the
// conversion runs whatever the decoder gave once the frame has a usable size.
bool DecodeKovaFrameDib(CKovaCodec& codec, CDynArray& bits, std::uint32_t bytes,
                        std::uint32_t width, std::uint32_t height, CDynArray& dib);

// Whether a width and height give a frame the readers are prepared to hold.
bool KovaFrameSizeUsable(std::uint32_t width, std::uint32_t height);
