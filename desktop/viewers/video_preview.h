#pragma once
// The Encode preview: one frame encoded with the current KOVA settings and decoded
// again, so the user sees what the encoder makes of it.

#include <cstdint>

#include "codec/dyn_array.h"

struct PreviewRequest {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t version = 2; // KOVA image version
    std::uint32_t budget = 0; // bytes; 0 encodes nothing
};

// Encodes the bottom-up DIB frame and decodes it into preview, in the same DIB form.
// The codec works on packed top-down RGB24, so the padded DIB rows are unpacked
// before the encode and packed again after the decode: any width previews without
// shear. False, and preview as it was, when nothing was encoded or the decode
// failed.
bool MakeEncodePreview(const CDynArray& frameDib, const PreviewRequest& request,
                       CDynArray& preview);
