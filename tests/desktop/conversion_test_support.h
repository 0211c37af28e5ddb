#pragma once
// What the Conversion window's tests share: a stand-in for the user-interface
// services (boxes recorded, prompts answered, the pump calling back into the
// test), small media files made by hand, and byte comparison.

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "media/byte_builder.h"
#include "platform/ui_services.h"

namespace conv_test {

using Bytes = std::vector<std::uint8_t>;

struct TestUi : UiServices {
    std::vector<std::string> boxes; // "CAPTION: TEXT"
    int rawWidth = 32;
    int rawHeight = 32;
    std::string rawWidthText; // when set, typed instead of rawWidth
    std::function<void()> onPump;

    int MessageBox(WindowHandle, std::string_view text, std::string_view caption,
                   unsigned) override {
        boxes.push_back(std::string(caption) + ": " + std::string(text));
        return IDOK;
    }
    void PumpMessages() override {
        if (onPump)
            onPump();
    }
    bool Prompt(std::string_view caption, std::vector<PromptField>& fields) override {
        if (caption != "Width & Height")
            return true; // OK with the values shown
        if (!rawWidthText.empty()) {
            fields[0].value = std::exchange(rawWidthText, "");
            return true;
        }
        fields[0].value = std::to_string(rawWidth);
        fields[1].value = std::to_string(rawHeight);
        return true;
    }
};

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Frames first..first + count - 1 of a raw RGB sequence, files prefix0001.rgb and on,
// each a different smooth picture.
inline std::string WriteRgbSequence(const std::string& prefix, int count, int width, int height,
                                    int first = 1) {
    for (int f = 0; f < count; ++f) {
        Bytes frame;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                frame.push_back(static_cast<std::uint8_t>(x * 7 + f * 40));
                frame.push_back(static_cast<std::uint8_t>(y * 5 + f * 20));
                frame.push_back(static_cast<std::uint8_t>((x + y) * 3));
            }
        std::string digits = std::to_string(first + f);
        digits.insert(0, 4 - digits.size(), '0');
        WriteBytes(prefix + digits + ".rgb", frame);
    }
    return prefix + "0001.rgb";
}

// A 16-bit PCM WAV file of a slow sweep.
inline void WriteWav(const std::string& path, std::uint16_t channels, std::uint32_t rate,
                     std::uint32_t frames) {
    using namespace test_bytes;
    Bytes data;
    for (std::uint32_t i = 0; i < frames; ++i)
        for (std::uint16_t c = 0; c < channels; ++c)
            Put16(data, static_cast<std::uint16_t>(
                            static_cast<std::int16_t>(((i * (7 + c)) % 2000) * 16 - 16000)));
    Bytes b;
    PutId(b, "RIFF");
    Put32(b, static_cast<std::uint32_t>(36 + data.size()));
    PutId(b, "WAVE");
    PutId(b, "fmt ");
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, rate * channels * 2);
    Put16(b, static_cast<std::uint16_t>(channels * 2));
    Put16(b, 16);
    PutId(b, "data");
    Put32(b, static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    WriteBytes(path, b);
}

} // namespace conv_test
