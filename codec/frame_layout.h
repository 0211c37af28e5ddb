#pragma once
// How the pixels of a 24-bit frame lie in memory. A source hands its frames on as it
// stores them where the encoder reads that layout too, so that no pass over the frame
// reorders rows or channels on the way.

#include <cstddef>
#include <cstdint>

enum class FrameLayout : std::uint8_t {
    kRgb24, // top row first, pixels R, G, B, rows unpadded
    kDib24, // bottom row first, pixels B, G, R, rows padded to 4 bytes
};

// The length of one row.
constexpr std::uint64_t FrameRowBytes(FrameLayout layout, std::uint32_t width) {
    const std::uint64_t packed = 3ull * width;
    return layout == FrameLayout::kDib24 ? (packed + 3) & ~std::uint64_t{3} : packed;
}

// The bytes of a whole frame.
constexpr std::uint64_t FrameBytes(FrameLayout layout, std::uint32_t width, std::uint32_t height) {
    return FrameRowBytes(layout, width) * height;
}

// A frame's pixels and how they lie.
struct FramePixels {
    const std::uint8_t* data = nullptr;
    FrameLayout layout = FrameLayout::kRgb24;

    // Line y counted from the top of a width x height frame.
    const std::uint8_t* Line(std::uint32_t width, std::uint32_t height, std::uint32_t y) const {
        const std::uint32_t stored = layout == FrameLayout::kDib24 ? height - 1 - y : y;
        return data + static_cast<std::size_t>(stored) * FrameRowBytes(layout, width);
    }
    // How far apart lines y and y + 1 lie, in bytes: negative for bottom-up rows.
    std::ptrdiff_t LineStep(std::uint32_t width) const {
        const auto row = static_cast<std::ptrdiff_t>(FrameRowBytes(layout, width));
        return layout == FrameLayout::kDib24 ? -row : row;
    }
};
