/*
 * Runs the DCT through the kernels in use.
 */
#include "codec/kova_fdct.h"

#include "codec/kova_kernels.h"

void KovaForwardDct(std::int32_t* out, const std::int32_t* in) {
    // The kernel must work in place too.
    KovaKernelsInUse().forwardDct(out, in);
}
