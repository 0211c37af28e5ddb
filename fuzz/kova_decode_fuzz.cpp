// Fuzz target for the KOVA decoder. The first two bytes choose the frame size (1 to
// 64 pixels each way), the rest is the stored frame as a reader would pass it.
#include "codec/kova_codec.h"
#include "platform/warning.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
int Quiet(const char*) {
    return 1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > (1u << 20))
        return 0;
    SetWarningHandler(Quiet);
    const std::uint16_t width = static_cast<std::uint16_t>(data[0] % 64 + 1);
    const std::uint16_t height = static_cast<std::uint16_t>(data[1] % 64 + 1);
    const std::uint32_t bytes = static_cast<std::uint32_t>(size - 2);
    std::vector<std::uint32_t> words((bytes + 3) / 4, 0);
    if (bytes)
        std::memcpy(words.data(), data + 2, bytes);
    std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3);
    CKovaCodec codec;
    codec.SetSize(width, height);
    codec.DecodeFrame(words.data(), bytes, rgb.data());
    // A second decode of the swapped buffer exercises the refusal road.
    codec.DecodeFrame(words.data(), bytes, rgb.data());
    ResetWarningHandler();
    return 0;
}
