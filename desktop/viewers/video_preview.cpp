/*
 * Sends one frame through the codec and back: DIB to RGB24, encode within the budget, decode, and
 * RGB24 to DIB. The caller's preview is written only by the last step, so every earlier return
 * leaves it alone.
 */
#include "desktop/viewers/video_preview.h"

#include <algorithm>
#include <span>

#include "codec/kova_codec.h"
#include "media/mov_base.h"
#include "media/str_kova_frame.h"

bool MakeEncodePreview(const CDynArray& frameDib, const PreviewRequest& request,
                       CDynArray& preview) {
    if (request.budget == 0 || !KovaFrameSizeUsable(request.width, request.height))
        return false;
    // Narrowed only after the size test, since a width of 65616 would otherwise become 80.
    const auto width = static_cast<std::uint16_t>(request.width);
    const auto height = static_cast<std::uint16_t>(request.height);
    const std::uint32_t dibBytes = DibFrameBytes(width, height);
    // A buffer too small for a whole frame is refused before the conversion reads it.
    if (frameDib.Capacity() < dibBytes)
        return false;

    CDynArray rgb;
    DibToRgb24(frameDib, width, height, rgb);
    CKovaCodec codec(kKovaInputRgb24, width, height, request.version, 0, 0);
    std::uint16_t scale = 1;
    const std::span<const std::uint8_t> encoded =
        EncodeKovaFrame(codec, rgb, {width, height, request.version, request.budget}, scale);
    if (encoded.empty())
        return false;

    // The decoder swaps its input in place; the encoded frame is the codec's own.
    CDynArray bits(static_cast<std::uint32_t>(encoded.size()));
    std::ranges::copy(encoded, bits.Data());
    CDynArray decoded;
    if (!DecodeKovaFrame(codec, bits, static_cast<std::uint32_t>(encoded.size()), width, height,
                         decoded))
        return false;
    Rgb24ToDib(decoded, width, height, preview);
    return true;
}
