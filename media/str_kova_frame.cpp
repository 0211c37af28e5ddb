#include "media/str_kova_frame.h"

#include "codec/late_frame.h"
#include "media/mov_base.h"
#include "media/str_format.h"
#include "platform/message_pump.h"
#include "platform/reader_limits.h"
#include "platform/warning.h"

#include <string>
#include <vector>

namespace {

// A writer's encode runs inside a job: pending messages are handled after every
// try of the size search, and its text is a warning like any other.
class JobSearchReporter : public KovaSearchReporter {
public:
    void TryCoded() override { PumpMessages(); }
    void FrameDoesNotFit(const KovaDoesNotFit& frame) override {
        ReportWarning(frame.Text().c_str());
    }
};

// Makes sure the codec knows the frame size for decoding.
bool ReadyToDecode(CKovaCodec& codec, std::uint32_t width, std::uint32_t height) {
    if (!codec.NeedsSetup())
        return true;
    return codec.SetSize(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
}
} // namespace

bool KovaFrameSizeUsable(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0 || width > kMaxFrameSide || height > kMaxFrameSide)
        return false;
    return static_cast<std::uint64_t>(DibStride(width)) * height <= kMaxDecodedFrameBytes;
}

namespace {
bool HoldsFrame(const CDynArray& frame, const KovaEncodeRequest& request) {
    return frame.Data() &&
           frame.Capacity() >= FrameBytes(request.layout, request.width, request.height);
}

// Sets the codec up for encoding on first use.
bool ReadyToEncode(CKovaCodec& codec, const KovaEncodeRequest& request) {
    if (request.width > kMaxFrameSide || request.height > kMaxFrameSide)
        return false;
    return !codec.NeedsSetup() ||
           codec.Init(kKovaInputRgb24, static_cast<std::uint16_t>(request.width),
                      static_cast<std::uint16_t>(request.height), request.version, 0, 0);
}

// Sets the codec up before its first encode, so that the frames after the first are
// encoded ahead from the start. What a failed setup says is left to that encode, which
// tries again and says it where it always has.
bool ReadyToEncodeQuietly(CKovaCodec& codec, const KovaEncodeRequest& request) {
    if (!codec.NeedsSetup())
        return true;
    std::vector<std::string> said;
    const HeldWarnings hold(said);
    return ReadyToEncode(codec, request);
}
} // namespace

std::span<const std::uint8_t> EncodeKovaFrame(CKovaCodec& codec, const CDynArray& frame,
                                              const KovaEncodeRequest& request,
                                              std::uint16_t& scale) {
    if (!HoldsFrame(frame, request) || !ReadyToEncode(codec, request))
        return {};
    std::uint32_t* out = nullptr;
    JobSearchReporter reporter;
    const std::uint32_t size = codec.EncodeFrame(FramePixels{frame.Data(), request.layout}, &out,
                                                 request.budget, kKovaMinFillRatio, scale, &scale,
                                                 &reporter, dynamic_cast<const LateFrame*>(&frame));
    if (size == 0 || !out)
        return {};
    return {reinterpret_cast<const std::uint8_t*>(out), size};
}

void AnnounceKovaFrames(CKovaCodec& codec, const KovaEncodeRequest& request, std::int32_t index,
                        std::uint16_t scale, std::span<const CDynArray* const> next,
                        std::span<const std::uint32_t> budgets, bool lastOnes) {
    if (index < 0 || codec.FramesAhead() == 0 || !ReadyToEncodeQuietly(codec, request))
        return;
    // Kept from call to call, so that announcing allocates nothing once it has run.
    static thread_local std::vector<KovaUpcomingFrame> upcoming;
    upcoming.clear();
    for (std::size_t k = 0; k < next.size() && k < budgets.size(); ++k) {
        if (!next[k] || !HoldsFrame(*next[k], request))
            break;
        upcoming.push_back(
            {next[k]->Data(), budgets[k], request.layout, dynamic_cast<const LateFrame*>(next[k])});
    }
    // Frames left out above may still come.
    codec.AnnounceFrames(static_cast<std::uint64_t>(index), scale, kKovaMinFillRatio, upcoming,
                         lastOnes && upcoming.size() == next.size());
}

bool DecodeKovaFrame(CKovaCodec& codec, CDynArray& bits, std::uint32_t bytes, std::uint32_t width,
                     std::uint32_t height, CDynArray& rgb) {
    if (bytes == 0 || bits.Capacity() < bytes || !KovaFrameSizeUsable(width, height))
        return false;
    if (!rgb.Grow(DibFrameBytes(width, height)) || !ReadyToDecode(codec, width, height))
        return false;
    return codec.DecodeFrame(bits.As<std::uint32_t>(), bytes, rgb.Data());
}

bool DecodeKovaFrameDib(CKovaCodec& codec, CDynArray& bits, std::uint32_t bytes,
                        std::uint32_t width, std::uint32_t height, CDynArray& dib) {
    if (bytes == 0 || bits.Capacity() < bytes || !KovaFrameSizeUsable(width, height))
        return false;
    CDynArray& rgb = WorkFrameBuffer();
    if (!rgb.Grow(DibFrameBytes(width, height)) || !ReadyToDecode(codec, width, height))
        return false;
    const bool decoded = codec.DecodeFrame(bits.As<std::uint32_t>(), bytes, rgb.Data());
    Rgb24ToDib(rgb, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), dib);
    return decoded;
}
