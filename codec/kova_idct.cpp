/*
 * Passes each block to the inverse DCT of the kernel set in use, plain or AVX2.
 */
#include "codec/kova_idct.h"

#include "codec/kova_kernels.h"

void KovaInverseDct(std::int32_t* block) {
    KovaKernelsInUse().inverseDct(block);
}
