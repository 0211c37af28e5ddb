// The plain build of the kernels, and the choice between the two builds.
#include "codec/kova_kernels.h"

#include "codec/kova_kernels_body.h"

namespace {
// The plain set leaves the AC levels to the scalar quantiser, which visits only the
// positions that levelMask picks out.
bool NoAcLevels(const std::int32_t*, const KovaQuantLanes&, std::int32_t*, std::uint64_t*,
                std::int8_t*) {
    return false;
}
bool NoMacroblockTokens(const std::int32_t*, const KovaQuantLanes&, const KovaQuantLanes&,
                        KovaMacroblockTokens&) {
    return false;
}
} // namespace

const KovaKernels& KovaPlainKernels() {
    static const KovaKernels kernels{
        kova_kernels::ForwardDctOne,
        kova_kernels::ForwardDctBlocks,
        kova_kernels::ForwardDctBlocks,
        kova_kernels::InverseDct,
        kova_kernels::RgbToMacroblock,
        kova_kernels::BgrToMacroblock,
        kova_kernels::RgbToTransformed,
        kova_kernels::BgrToTransformed,
        kova_kernels::MacroblockToRgb,
        kova_kernels::LevelMaskPlain,
        NoAcLevels,
        NoMacroblockTokens,
    };
    return kernels;
}

const KovaKernels& KovaKernelsInUse() {
    static const KovaKernels& chosen = KovaAvx2Kernels() ? *KovaAvx2Kernels() : KovaPlainKernels();
    return chosen;
}
