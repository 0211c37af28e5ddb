#pragma once
// Camera-like RGB24 frames for the codec's speed and equality checks: a panning scene
// of fractal texture (the fine detail of foliage, ground and cloth), moving objects with
// hard edges and textures of their own, uneven light, and sensor noise that changes from
// frame to frame. Only integer arithmetic and exactly rounded double operations are
// used, so every machine builds the same frames.

#include <cstdint>
#include <vector>

namespace camera_frames {

inline std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    std::uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ z * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Smoothly interpolated lattice noise of one octave, 0 to 1; x and y in lattice cells.
inline double ValueNoise(double x, double y, std::uint32_t octave) {
    const double fx = x < 0 ? static_cast<double>(static_cast<long>(x) - 1)
                            : static_cast<double>(static_cast<long>(x));
    const double fy = y < 0 ? static_cast<double>(static_cast<long>(y) - 1)
                            : static_cast<double>(static_cast<long>(y));
    const auto ix = static_cast<std::uint32_t>(static_cast<long>(fx));
    const auto iy = static_cast<std::uint32_t>(static_cast<long>(fy));
    const double tx = x - fx, ty = y - fy;
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    auto at = [octave](std::uint32_t i, std::uint32_t j) {
        return static_cast<double>(Hash(i, j, octave) & 0xFFFF) / 65535.0;
    };
    const double top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * sx;
    const double bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Fractal noise: octaves of halving cell size and amplitude, about 0 to 1.
inline double Fractal(double x, double y, std::uint32_t seed, double cell) {
    double sum = 0, amplitude = 0.5;
    for (std::uint32_t o = 0; o < 5; ++o) {
        sum += amplitude * ValueNoise(x / cell, y / cell, seed * 16 + o);
        cell /= 2;
        amplitude /= 2;
    }
    return sum / 0.97;
}

inline std::uint8_t Byte(double v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// How a shot moves: its pan (pixels a frame), how fast its objects cross it, which
// textures it shows (seed) and how fine they are (zoom: cell sizes times zoom).
struct Shot {
    double panX = 0, panY = 0;
    double panXPerFrame = 1.75, panYPerFrame = 0.5;
    double objectsPerFrame = 1;
    std::uint32_t seed = 0;
    double zoom = 1;
    double zoomPerFrame = 0; // a slow zoom: texture that grows finer or coarser
};

// Frame `frame` of a shot, `noise` choosing its sensor noise.
inline std::vector<std::uint8_t> ShotFrame(int width, int height, const Shot& shot, unsigned frame,
                                           unsigned noise) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    const double panX = shot.panX + shot.panXPerFrame * frame;
    const double panY = shot.panY + shot.panYPerFrame * frame;
    struct Object {
        double x, y, rx, ry;
        double r, g, b;
        bool box;
    };
    const double t = shot.objectsPerFrame * frame;
    const std::uint32_t seed = shot.seed * 8;
    const double zoom = shot.zoom + shot.zoomPerFrame * frame;
    const Object objects[] = {
        {width * 0.2 + 1.3 * t, height * 0.6 - 0.4 * t, width * 0.12, height * 0.16, 200, 60, 40,
         false},
        {width * 0.7 - 0.9 * t, height * 0.3 + 0.25 * t, width * 0.1, height * 0.12, 60, 90, 170,
         true},
        {width * 0.5 + 0.6 * t, height * 0.8, width * 0.08, height * 0.09, 230, 220, 200, false},
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double wx = x + panX, wy = y + panY;
            const double ground = Fractal(wx, wy, seed + 1, 48 * zoom);
            const double detail = Fractal(wx, wy, seed + 2, 12 * zoom);
            double r = 40 + 120 * ground + 80 * detail;
            double g = 60 + 110 * ground + 70 * detail;
            double b = 30 + 60 * ground + 60 * Fractal(wx, wy, seed + 3, 64 * zoom);
            // Leaves and branches in front: hard-edged dark shapes.
            if (Fractal(wx * 1.5, wy * 1.5, seed + 5, 20 * zoom) > 0.6) {
                r = r * 0.45 + 10 * detail;
                g = g * 0.55 + 20 * detail;
                b = b * 0.4;
            }
            for (const Object& o : objects) {
                const double ox = o.x - (static_cast<long>(o.x / width) - (o.x < 0)) * width;
                const double dx = (x - ox) / o.rx, dy = (y - o.y) / o.ry;
                const bool inside =
                    o.box ? dx > -1 && dx < 1 && dy > -1 && dy < 1 : dx * dx + dy * dy < 1;
                if (inside) {
                    const double shade = 0.7 + 0.3 * (1 - dy) / 2;
                    const double weave = Fractal(x - ox, y - o.y, seed + 4, 6 * zoom);
                    r = o.r * shade + 40 * weave;
                    g = o.g * shade + 40 * weave;
                    b = o.b * shade + 40 * weave;
                }
            }
            // Uneven light: brighter toward the upper left.
            const double light = 1.1 - 0.35 * (static_cast<double>(x) / width) -
                                 0.25 * (static_cast<double>(y) / height);
            const std::uint32_t h =
                Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 1000 + noise);
            const double luma = static_cast<double>(h & 0xFF) + static_cast<double>(h >> 8 & 0xFF);
            const double grain = (luma - 255) / 255 * 7; // triangular, about +-7
            const double chroma = (static_cast<double>(h >> 16 & 0xFF) - 127.5) / 127.5 * 3;
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = Byte(r * light + grain + chroma);
            p[1] = Byte(g * light + grain);
            p[2] = Byte(b * light + grain - chroma);
        }
    return rgb;
}

// Frame number `frame` of a scene that pans slowly while three objects cross it.
inline std::vector<std::uint8_t> CameraFrame(int width, int height, unsigned frame) {
    return ShotFrame(width, height, Shot{}, frame, frame);
}

// Frame `frame` of edited footage: shots of 10 to 40 frames cut one to the next, stills
// (only the sensor noise moves), slow and fast pans, fine and coarse texture, so that
// the scale a frame fits its budget at jumps at the cuts and drifts within a shot.
inline std::vector<std::uint8_t> MixedFootageFrame(int width, int height, unsigned frame) {
    struct Cut {
        unsigned frames;
        Shot shot;
    };
    static const Cut cuts[] = {
        {30, {0, 0, 1.75, 0.5, 1, 0, 1, -0.015}},     // slow pan, zooming out
        {20, {300, 80, 0, 0, 0, 1, 1}},               // still
        {25, {90, 40, 7, -2, 2, 2, 0.6, 0.02}},       // fast pan over fine texture
        {15, {500, 10, 0, 0, 0, 3, 2.5}},             // still of a smooth scene
        {40, {40, 200, -3, 1.5, 1.5, 4, 0.7, 0.025}}, // pan the other way, zooming in
        {10, {700, 300, 0.2, 0, 0.5, 5, 0.8}},        // near still
        {35, {120, 600, 4, 4, 3, 6, 1.6, -0.02}},     // diagonal pan
        {25, {900, 90, 0, 0, 0, 7, 0.5}},             // still of fine detail
    };
    unsigned total = 0;
    for (const Cut& c : cuts)
        total += c.frames;
    unsigned at = frame % total;
    for (const Cut& c : cuts) {
        if (at < c.frames)
            return ShotFrame(width, height, c.shot, at, frame);
        at -= c.frames;
    }
    return {};
}

} // namespace camera_frames
