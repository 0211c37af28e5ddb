/*
 * Keeps only a pointer to the selected build, which must therefore outlive its use.
 */
#include "platform/build_variant.h"

namespace {
const BuildVariant* g_current = &kTovixBuild;
}

const BuildVariant& CurrentBuild() {
    return *g_current;
}

void SetCurrentBuild(const BuildVariant& variant) {
    g_current = &variant;
}
