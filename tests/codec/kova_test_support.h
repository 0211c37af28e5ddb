#pragma once
// Helpers for the codec's tests and benchmarks: synthetic RGB24 frames with the
// structure of natural pictures (gradients, hard edges, texture, noise), and KOVA
// frames written or read as strings of '0' and '1'.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/frame_layout.h"
#include "codec/kova_bitstream.h"
#include "codec/kova_codec.h"
#include "codec/kova_engine.h"
#include "codec/kova_size_search.h"
#include "platform/warning.h"

namespace kova_test {

// Collects the texts that reach the warning road while it is installed.
class RecordedWarnings {
public:
    RecordedWarnings() {
        List().clear();
        SetWarningHandler(Record);
    }
    ~RecordedWarnings() { ResetWarningHandler(); }
    RecordedWarnings(const RecordedWarnings&) = delete;
    RecordedWarnings& operator=(const RecordedWarnings&) = delete;
    static std::vector<std::string>& List() {
        static std::vector<std::string> list;
        return list;
    }

private:
    static int Record(const char* text) {
        List().emplace_back(text);
        return 1;
    }
};

// What a size search told its reporter: "t" for a try, "[text]" for a frame that does
// not fit.
struct HeardSearch : KovaSearchReporter {
    void TryCoded() override { events += "t"; }
    void FrameDoesNotFit(const KovaDoesNotFit& frame) override {
        events += "[" + frame.Text() + "]";
    }
    std::string events;
};

// One frame's encode as a caller sees it: its words, its scale and what it heard.
struct EncodedFrame {
    std::vector<std::uint32_t> words;
    std::uint16_t scale = 0;
    std::string events;
    bool operator==(const EncodedFrame&) const = default;
};

// An engine set up for w x h frames of a version that encodes on the calling thread
// alone; null when it cannot be set up.
inline std::unique_ptr<CKovaEngine> OneThreadEngine(int w, int h, std::uint8_t version) {
    const auto width = static_cast<std::uint16_t>(w), height = static_cast<std::uint16_t>(h);
    auto engine = std::make_unique<CKovaEngine>(kKovaInputRgb24, width, height, version, false);
    if (!engine->Init(kKovaInputRgb24, width, height, version))
        return nullptr;
    engine->SetThreads(1);
    return engine;
}

inline EncodedFrame EncodeOnEngine(CKovaEngine& engine, FramePixels image, std::uint32_t budget,
                                   std::uint16_t start, std::uint64_t key = 0) {
    EncodedFrame e;
    HeardSearch heard;
    std::uint32_t* out = nullptr;
    const std::uint32_t bytes =
        engine.EncodeFrame(image, &out, budget, kKovaMinFillRatio, start, &e.scale, heard, key);
    if (out)
        e.words.assign(out, out + bytes / 4);
    e.events = heard.events;
    return e;
}

inline std::uint8_t ClampByte(double v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// A deterministic frame: a diagonal colour gradient, a bright disc with a hard edge,
// a striped band, a checker texture and noise of the given amplitude. seed moves the
// picture, so a sequence of seeds looks like slow motion.
inline std::vector<std::uint8_t> NaturalFrame(int width, int height, unsigned seed,
                                              double noise = 12.0) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    std::uint32_t state = 0x12345678u ^ (seed * 2654435761u);
    auto rnd = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state & 0xFFFF) / 65535.0 - 0.5;
    };
    const double cx = width * (0.3 + 0.02 * (seed % 20)), cy = height * 0.45;
    const double radius = (width < height ? width : height) * 0.22;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double r = 40 + 150.0 * x / (width > 1 ? width - 1 : 1);
            double g = 60 + 120.0 * y / (height > 1 ? height - 1 : 1);
            double b = 180 - 100.0 * (x + y) / (width + height);
            const double dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy < radius * radius) {
                r = 235;
                g = 210;
                b = 90;
            }
            if (y > height * 2 / 3 && y < height * 3 / 4)
                g += ((x + static_cast<int>(seed)) / 4 % 2) ? 40 : -40;
            if (x > width * 3 / 4 && y < height / 3 && ((x / 4 + y / 4) % 2))
                r -= 50, b += 30;
            const double n = noise * rnd();
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = ClampByte(r + n);
            p[1] = ClampByte(g + n);
            p[2] = ClampByte(b + n);
        }
    return rgb;
}

inline std::vector<std::uint8_t> FlatFrame(int width, int height, std::uint8_t r, std::uint8_t g,
                                           std::uint8_t b) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
    return rgb;
}

inline double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(a.size());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// A stored frame (16-bit units, little-endian) from its bits, zero-padded to 32.
inline std::vector<std::uint32_t> StreamFromBits(const std::string& bits) {
    std::vector<std::uint32_t> words((bits.size() + 31) / 32, 0);
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            words[i / 32] |= 1u << (31 - i % 32);
    SwapHalfwords(words.data(), static_cast<std::uint32_t>(words.size()));
    return words;
}

// The bits of a stored frame of the given size in bytes.
inline std::string BitsOfStream(const std::uint32_t* stored, std::uint32_t bytes) {
    std::vector<std::uint32_t> words(stored, stored + bytes / 4);
    SwapHalfwords(words.data(), static_cast<std::uint32_t>(words.size()));
    std::string bits;
    for (std::uint32_t w : words)
        for (int b = 31; b >= 0; --b)
            bits += (w >> b) & 1 ? '1' : '0';
    return bits;
}

inline std::string Bits(std::uint32_t value, unsigned count) {
    std::string s;
    for (int b = static_cast<int>(count) - 1; b >= 0; --b)
        s += (value >> b) & 1 ? '1' : '0';
    return s;
}

// The four header fields of a frame.
inline std::string HeaderBits(std::uint16_t scale, std::uint16_t version,
                              std::uint16_t codeCount = 0, std::uint16_t mode = kKovaMode) {
    return Bits(codeCount, 16) + Bits(mode, 16) + Bits(scale, 16) + Bits(version, 16);
}

} // namespace kova_test
