#pragma once
// The decoder's integer inverse DCT (Chen-Wang), in place on 64 values; results are
// limited to -256 to 255.

#include <cstdint>

void KovaInverseDct(std::int32_t* block);
