#include "codec/kova_rgb_to_blocks.h"

#include "codec/kova_bitstream.h"
#include "codec/kova_kernels.h"
#include "codec/kova_transform.h"

#include <algorithm>

namespace {

using Converter = void (*)(const std::uint8_t* const* lines, std::int32_t* out);

// The 16 lines of a macroblock handed to convert. Frames at least a macroblock wide never
// reach past their right edge; narrower ones repeat their last column, gathered into
// lines of their own. Lines below the frame repeat its last line.
int ConvertMacroblock(FramePixels frame, std::uint16_t width, std::uint16_t height,
                      std::uint16_t row, std::uint16_t column, Converter rgb, Converter bgr,
                      std::int32_t* out) {
    constexpr int kSize = kKovaMacroblockSize;
    if (width == 0 || height == 0)
        return 0; // an empty frame has no macroblock
    const std::uint32_t x0 = KovaMacroblockLeft(column, width);
    const std::uint32_t lastLine = height - 1u;
    const Converter convert = frame.layout == FrameLayout::kDib24 ? bgr : rgb;

    const std::uint8_t* lines[kSize];
    const std::uint32_t top = std::uint32_t{row} * kSize;
    if (width >= kSize && top + kSize <= height) { // most macroblocks: lines one step apart
        const std::ptrdiff_t step = frame.LineStep(width);
        const std::uint8_t* line = frame.Line(width, height, top) + std::size_t{x0} * 3;
        for (int i = 0; i < kSize; ++i, line += step)
            lines[i] = line;
        convert(lines, out);
        return 1;
    }
    std::uint8_t padded[kSize][kSize * 3];
    for (int i = 0; i < kSize; ++i) {
        const std::uint32_t line = std::min<std::uint32_t>(top + i, lastLine);
        lines[i] = frame.Line(width, height, line) + std::size_t{x0} * 3;
        if (width < kSize) {
            for (int j = 0; j < kSize; ++j)
                for (int c = 0; c < 3; ++c)
                    padded[i][3 * j + c] = lines[i][3 * std::min<int>(j, width - 1) + c];
            lines[i] = padded[i];
        }
    }
    convert(lines, out);
    return 1;
}

} // namespace

int KovaRgbToMacroblock(FramePixels frame, std::uint16_t width, std::uint16_t height,
                        std::uint16_t row, std::uint16_t column, std::int32_t* out) {
    const KovaKernels& kernels = KovaKernelsInUse();
    return ConvertMacroblock(frame, width, height, row, column, kernels.rgbToMacroblock,
                             kernels.bgrToMacroblock, out);
}

int KovaRgbToTransformedMacroblock(FramePixels frame, std::uint16_t width, std::uint16_t height,
                                   std::uint16_t row, std::uint16_t column, std::int32_t* out) {
    if (KovaCurrentEncoderSettings().forwardDct != KovaForwardDct) {
        const int converted = KovaRgbToMacroblock(frame, width, height, row, column, out);
        if (converted)
            KovaTransformMacroblocks(out, 0, 1, true);
        return converted;
    }
    const KovaKernels& kernels = KovaKernelsInUse();
    return ConvertMacroblock(frame, width, height, row, column, kernels.rgbToTransformed,
                             kernels.bgrToTransformed, out);
}

int KovaRgbFrameToBlocks(FramePixels frame, std::uint16_t width, std::uint16_t height,
                         std::int32_t* blocks) {
    const std::uint32_t columns = KovaMacroblocksAlong(width);
    const std::uint32_t rows = KovaMacroblocksAlong(height);
    for (std::uint32_t c = 0; c < columns; ++c)
        for (std::uint32_t r = 0; r < rows; ++r) {
            KovaRgbToMacroblock(frame, width, height, static_cast<std::uint16_t>(r),
                                static_cast<std::uint16_t>(c), blocks);
            blocks += kKovaMacroblockValues;
        }
    return 1;
}
