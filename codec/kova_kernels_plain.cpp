// The plain build of the kernels, and the choice between the two builds.
#include "codec/kova_kernels.h"

#include "codec/kova_kernels_body.h"

const KovaKernels& KovaPlainKernels() {
    static const KovaKernels kernels{
        kova_kernels::ForwardDct,      kova_kernels::InverseDct,
        kova_kernels::RgbToMacroblock, kova_kernels::MacroblockToRgbTile,
        kova_kernels::LevelMaskPlain,
    };
    return kernels;
}

const KovaKernels& KovaKernelsInUse() {
    static const KovaKernels& chosen = KovaAvx2Kernels() ? *KovaAvx2Kernels() : KovaPlainKernels();
    return chosen;
}
