#pragma once
// Counts shown through int-wide interfaces (gauge ranges, numbers in messages)
// saturate rather than wrap.

#include <climits>
#include <cstdint>

constexpr int ClampToInt(std::uint64_t n) {
    return n > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}
