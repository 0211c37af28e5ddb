#pragma once
// The encoder's forward transform of whole macroblocks, by the kernels in use or by the
// transform the settings name in their place.

#include <cstddef>
#include <cstdint>

#include "codec/kova_bitstream.h"
#include "codec/kova_encoder_settings.h"
#include "codec/kova_fdct.h"
#include "codec/kova_kernels.h"

// Transforms the blocks of macroblocks begin to end in place; converted: they are as
// the colour conversion left them.
inline void KovaTransformMacroblocks(std::int32_t* blocks, std::uint32_t begin, std::uint32_t end,
                                     bool converted) {
    const KovaEncoderSettings& settings = KovaCurrentEncoderSettings();
    std::int32_t* first = blocks + std::size_t{begin} * kKovaMacroblockValues;
    const std::uint32_t count = (end - begin) * kKovaBlocksPerMacroblock;
    if (settings.forwardDct == KovaForwardDct) {
        const KovaKernels& kernels = KovaKernelsInUse();
        (converted ? kernels.forwardDctConverted : kernels.forwardDctBlocks)(first, count);
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::int32_t* b = first + std::size_t{i} * kKovaBlockValues;
        settings.forwardDct(b, b);
    }
}
