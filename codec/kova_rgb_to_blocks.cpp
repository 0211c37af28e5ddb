/*
 * Turns frames of three-byte pixels into macroblocks for the encoder, either as converted samples
 * or already through the forward transform. For each macroblock it gathers 16 line pointers and
 * hands them to a kernel that writes the output in one call. The single-macroblock functions
 * gather through ConvertMacroblock; the range function builds the pointers itself where all 16
 * lines lie in the frame and falls back to ConvertMacroblock elsewhere. Macroblocks are numbered
 * down each column, then on to the next column, and the range and whole-frame functions both store
 * them in that order.
 */
#include "codec/kova_rgb_to_blocks.h"

#include "codec/kova_bitstream.h"
#include "codec/kova_encoder_settings.h"
#include "codec/kova_fdct.h"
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
    // Tested before anything is derived from the size: height - 1u would wrap to 4294967295 for a
    // height of 0. out is left unwritten.
    if (width == 0 || height == 0)
        return 0; // an empty frame has no macroblock
    const std::uint32_t x0 = KovaMacroblockLeft(column, width);
    const std::uint32_t lastLine = height - 1u;
    const Converter convert = frame.layout == FrameLayout::kDib24 ? bgr : rgb;

    const std::uint8_t* lines[kSize];
    const std::uint32_t top = std::uint32_t{row} * kSize;
    // With height 40, row 2 has top 32 and 32 + 16 is over 40, so it takes the clamped path below.
    if (width >= kSize && top + kSize <= height) { // most macroblocks: lines one step apart
        const std::ptrdiff_t step = frame.LineStep(width);
        const std::uint8_t* line = frame.Line(width, height, top) + std::size_t{x0} * 3;
        for (int i = 0; i < kSize; ++i, line += step)
            lines[i] = line;
        convert(lines, out);
        return 1;
    }
    // Declared outside the loop because lines points into it until convert returns.
    std::uint8_t padded[kSize][kSize * 3];
    for (int i = 0; i < kSize; ++i) {
        const std::uint32_t line = std::min<std::uint32_t>(top + i, lastLine);
        lines[i] = frame.Line(width, height, line) + std::size_t{x0} * 3;
        // With width 5, pixels 5 to 15 are copies of pixel 4. The copy counts pixels from x0, so
        // it relies on x0 being 0 for a narrow frame.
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
    // The one-step kernels have their transform built in, so settings that name another one must
    // convert first and then transform out in place.
    if (KovaCurrentEncoderSettings().forwardDct != KovaForwardDct) {
        const int converted = KovaRgbToMacroblock(frame, width, height, row, column, out);
        // An empty frame left out unwritten, so there is nothing to transform.
        if (converted)
            KovaTransformMacroblocks(out, 0, 1, true);
        return converted;
    }
    const KovaKernels& kernels = KovaKernelsInUse();
    return ConvertMacroblock(frame, width, height, row, column, kernels.rgbToTransformed,
                             kernels.bgrToTransformed, out);
}

// Handles macroblocks begin up to but not including end. blocks is the start of the whole frame's
// output, not of the range's, so separate ranges write to separate places.
void KovaRgbToTransformedRange(FramePixels frame, std::uint16_t width, std::uint16_t height,
                               std::uint32_t begin, std::uint32_t end, std::int32_t* blocks) {
    constexpr std::uint32_t kAhead = 2;
    constexpr int kSize = kKovaMacroblockSize;
    const std::uint32_t rows = KovaMacroblocksAlong(height);
    // Narrow frames need padding and another transform needs two steps, so these go one macroblock
    // at a time.
    if (width < kSize || rows == 0 || KovaCurrentEncoderSettings().forwardDct != KovaForwardDct) {
        for (std::uint32_t mb = begin; mb < end; ++mb)
            KovaRgbToTransformedMacroblock(frame, width, height,
                                           static_cast<std::uint16_t>(mb % rows),
                                           static_cast<std::uint16_t>(mb / rows),
                                           blocks + std::size_t{mb} * kKovaMacroblockValues);
        return;
    }
    const KovaKernels& kernels = KovaKernelsInUse();
    const Converter convert =
        frame.layout == FrameLayout::kDib24 ? kernels.bgrToTransformed : kernels.rgbToTransformed;
    const std::ptrdiff_t step = frame.LineStep(width);
    // Where the macroblock's top left pixel lies, a column at a time.
    auto at = [&](std::uint32_t row, std::uint32_t column) {
        return frame.Line(width, height, row * kSize) +
               std::size_t{KovaMacroblockLeft(column, width)} * 3;
    };
    // With 3 rows, macroblock 7 is row 1 of column 2. The division is done once; the counters then
    // step along with mb.
    std::uint32_t row = begin % rows, column = begin / rows;
    std::uint32_t aheadRow = row, aheadColumn = column;
    // Stepped one at a time so that each wrap counts: with a single row, two steps move two
    // columns on.
    for (std::uint32_t i = 0; i < kAhead; ++i)
        if (++aheadRow == rows)
            aheadRow = 0, ++aheadColumn;
    for (std::uint32_t mb = begin; mb < end; ++mb) {
        // Keeps the look-ahead within the range. With height 40 and aheadRow 2, only the 8 lines
        // that exist are fetched.
        if (mb + kAhead < end) {
            // Lines below the frame are its last line again, asked for once.
            const std::uint32_t lines =
                std::min<std::uint32_t>(kSize, height - aheadRow * std::uint32_t{kSize});
            const std::uint8_t* p = at(aheadRow, aheadColumn);
            for (std::uint32_t line = 0; line < lines; ++line, p += step) {
                __builtin_prefetch(p);
                // A line's 48 bytes can straddle two cache lines, so its last byte is asked for as
                // well.
                __builtin_prefetch(p + kSize * 3 - 1);
            }
        }
        std::int32_t* out = blocks + std::size_t{mb} * kKovaMacroblockValues;
        // Only the height needs testing, since narrow frames have left above. A row reaching below
        // the frame needs its last line repeated, which ConvertMacroblock does.
        if ((row + 1) * std::uint32_t{kSize} <= height) {
            const std::uint8_t* lines[kSize];
            const std::uint8_t* line = at(row, column);
            for (int i = 0; i < kSize; ++i, line += step)
                lines[i] = line;
            convert(lines, out);
        } else {
            ConvertMacroblock(frame, width, height, static_cast<std::uint16_t>(row),
                              static_cast<std::uint16_t>(column), kernels.rgbToTransformed,
                              kernels.bgrToTransformed, out);
        }
        if (++row == rows)
            row = 0, ++column;
        if (++aheadRow == rows)
            aheadRow = 0, ++aheadColumn;
    }
}

// blocks must have room for columns x rows macroblocks. They are converted but not transformed,
// and the result is 1 whatever the frame's size.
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
