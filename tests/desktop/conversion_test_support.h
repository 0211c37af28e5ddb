/*
 * Builds each media file from formulas over frame, position and sample number, so equal arguments
 * give equal bytes and no sample files need to be kept. The sequence and WAV writers assemble
 * their bytes in memory and pass them to WriteBytes, while the AVI goes through AviWriter. RGB
 * sequences and AVI frames both come from Picture, so equal frame numbers and sizes mean equal
 * pictures. Paths are used as given, relative to the directory the test has chosen.
 */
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
#include "platform/avi_format.h"
#include "platform/avi_writer.h"
#include "platform/ui_services.h"

namespace conv_test {

using Bytes = std::vector<std::uint8_t>;

// The public fields are the test's controls and may be changed while a job runs, for example from
// within onPump.
struct TestUi : UiServices {
    std::vector<std::string> boxes; // "CAPTION: TEXT"
    int rawWidth = 32;
    int rawHeight = 32;
    std::string rawWidthText; // when set, typed instead of rawWidth
    std::function<void()> onPump;

    // Returns OK at once, so a warning cannot halt the test; what it said is read from boxes
    // afterwards.
    int MessageBox(WindowHandle, std::string_view text, std::string_view caption,
                   unsigned) override {
        boxes.push_back(std::string(caption) + ": " + std::string(text));
        return IDOK;
    }
    void PumpMessages() override {
        // Calling an empty std::function throws, and most tests set no callback.
        if (onPump)
            onPump();
    }
    bool Prompt(std::string_view caption, std::vector<PromptField>& fields) override {
        if (caption != "Width & Height")
            return true; // OK with the values shown
        // Used for one prompt: the exchange empties the text, so a repeated question gets the
        // numeric answer. The height keeps the value shown.
        if (!rawWidthText.empty()) {
            fields[0].value = std::exchange(rawWidthText, "");
            return true;
        }
        // The size prompt must bring two fields, width first and then height.
        fields[0].value = std::to_string(rawWidth);
        fields[1].value = std::to_string(rawHeight);
        return true;
    }
};

// A file that cannot be opened gives an empty result and no error, so a test comparing two files
// should also ask that one is not empty.
inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    // An existing file is replaced whole, which lets a test shorten a frame written earlier.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::string SequenceFile(const std::string& prefix, int n, const std::string& extension) {
    std::string digits = std::to_string(n);
    // Pads to four digits: 7 becomes 0007, while 12345 stays as it is. The size is tested first
    // because 4 - 5 in an unsigned type would wrap to a huge count.
    digits.insert(0, digits.size() < 4 ? 4 - digits.size() : 0, '0');
    return prefix + digits + extension;
}

// A smooth picture that differs from frame to frame, packed RGB24 from the top.
inline Bytes Picture(int frame, int width, int height) {
    Bytes rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The cast keeps the low eight bits, so values wrap: x = 31 in frame 2 gives 217 + 80
            // = 297, stored as 41. The frame number enters red and green but not blue.
            rgb.push_back(static_cast<std::uint8_t>(x * 7 + frame * 40));
            rgb.push_back(static_cast<std::uint8_t>(y * 5 + frame * 20));
            rgb.push_back(static_cast<std::uint8_t>((x + y) * 3));
        }
    return rgb;
}

// Frames 1 to count of a numbered sequence, files prefix0001.ext and on; returns
// the first frame's name.
template <class MakeFile>
std::string WriteSequence(const std::string& prefix, const std::string& extension, int count,
                          MakeFile makeFile) {
    // Pictures count from 0 and files from 1, so prefix0001 holds picture 0.
    for (int f = 0; f < count; ++f)
        WriteBytes(SequenceFile(prefix, f + 1, extension), makeFile(f));
    return SequenceFile(prefix, 1, extension);
}

inline std::string WriteRgbSequence(const std::string& prefix, int count, int width, int height) {
    return WriteSequence(prefix, ".rgb", count, [&](int f) { return Picture(f, width, height); });
}

// UYVY: U, Y0, V, Y1 for every two pixels.
inline std::string WriteYuvSequence(const std::string& prefix, int count, int width, int height) {
    return WriteSequence(prefix, ".yuv", count, [&](int f) {
        Bytes b;
        // Each step writes four bytes for two pixels, so the width must be even; a 32 by 32 frame
        // takes 2048 bytes.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; x += 2) {
                b.push_back(static_cast<std::uint8_t>(100 + x + f * 9));
                b.push_back(static_cast<std::uint8_t>(40 + y * 4 + x));
                b.push_back(static_cast<std::uint8_t>(150 - y - f * 7));
                b.push_back(static_cast<std::uint8_t>(44 + y * 4 + x));
            }
        return b;
    });
}

// 16-bit TIM images without colour table.
inline std::string WriteTimSequence(const std::string& prefix, int count, int width, int height) {
    using namespace test_bytes;
    return WriteSequence(prefix, ".tim", count, [&](int f) {
        Bytes b;
        // The TIM header: the file's mark, then the flags, where 2 means 16 bits a pixel and no
        // colour table.
        Put32(b, 0x10);
        Put32(b, 2);
        // The block length counts its own 12-byte head: 12 + 32 * 32 * 2 = 2060.
        Put32(b, static_cast<std::uint32_t>(12 + width * height * 2));
        Put16(b, 0);
        Put16(b, 0);
        // TIM gives the width in 16-bit units, which at this depth equals the number of pixels.
        Put16(b, static_cast<std::uint32_t>(width));
        Put16(b, static_cast<std::uint32_t>(height));
        // Five bits a colour, red lowest. For frame 1, x = 31 and y = 2 the parts are 0, 2 << 5 =
        // 64 and 1 << 10 = 1024, together 1088.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                Put16(b, static_cast<std::uint32_t>((x + f) % 32 | (y % 32) << 5 |
                                                    ((x + y) % 32) << 10));
        return b;
    });
}

// A 16-bit PCM WAV file of a slow sweep.
inline void WriteWav(const std::string& path, std::uint16_t channels, std::uint32_t rate,
                     std::uint32_t frames) {
    using namespace test_bytes;
    Bytes data;
    // Samples run from -16000 to 1999 * 16 - 16000 = 15984, inside the 16-bit range. The second
    // channel steps by 8 and the first by 7, so swapped channels would show.
    for (std::uint32_t i = 0; i < frames; ++i)
        for (std::uint16_t c = 0; c < channels; ++c)
            Put16(data, static_cast<std::uint16_t>(
                            static_cast<std::int16_t>(((i * (7 + c)) % 2000) * 16 - 16000)));
    Bytes b;
    PutId(b, "RIFF");
    // Counts what follows this field: the 44-byte header less its first 8, plus the samples.
    // tone.wav has 20000 * 2 * 2 = 80000 bytes of them, so 80036 is stored.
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

namespace conv_test {

// An uncompressed AVI: frames at 15 a second, bottom-up BGR, and with a stereo
// sound track at 37.8 kHz of the same length when sound is set.
inline bool WriteAvi(const std::string& path, int frames, int width, int height, bool sound) {
    using namespace test_bytes;
    AviWriter w(path);
    AviStreamInfo video;
    video.type = streamtypeVIDEO;
    video.handler = kFccDibHandler;
    video.scale = 1;
    video.rate = 15;
    const int videoStream = w.CreateStream(video);
    Bytes format;
    // A 40-byte BITMAPINFOHEADER. The 16 bytes put here are filled up with zeros by the resize; a
    // positive height means that rows are stored from the bottom.
    Put32(format, 40);
    Put32(format, static_cast<std::uint32_t>(width));
    Put32(format, static_cast<std::uint32_t>(height));
    Put16(format, 1);
    Put16(format, 24);
    format.resize(40);
    if (w.SetFormat(videoStream, format) != AviStatus::Ok)
        return false;
    constexpr std::uint32_t kRate = 37800;
    int audioStream = -1;
    if (sound) {
        AviStreamInfo audio;
        audio.type = streamtypeAUDIO;
        // Rate over scale gives 151200 / 4 = 37800 samples a second, each of four bytes: two
        // channels of 16 bits.
        audio.scale = 4;
        audio.rate = kRate * 4;
        audio.sampleSize = 4;
        audioStream = w.CreateStream(audio);
        Bytes wave;
        Put16(wave, 1);
        Put16(wave, 2);
        Put32(wave, kRate);
        Put32(wave, kRate * 4);
        Put16(wave, 4);
        Put16(wave, 16);
        if (w.SetFormat(audioStream, wave) != AviStatus::Ok)
            return false;
    }
    std::uint32_t soundAt = 0;
    for (int f = 0; f < frames; ++f) {
        const Bytes rgb = Picture(f, width, height);
        Bytes dib;
        // Turns Picture's rows upside down and RGB into BGR. Rows get no padding, so width * 3
        // must be a multiple of 4, as the 96 bytes of a 32-pixel row are.
        for (int y = height - 1; y >= 0; --y)
            for (int x = 0; x < width; ++x) {
                const std::size_t at = static_cast<std::size_t>((y * width + x) * 3);
                dib.insert(dib.end(), {rgb[at + 2], rgb[at + 1], rgb[at]});
            }
        if (w.Write(videoStream, static_cast<std::uint32_t>(f), 1, dib, AVIIF_KEYFRAME) !=
            AviStatus::Ok)
            return false;
        if (sound) {
            // Divides evenly, 37800 / 15 = 2520, so sound and picture end together whatever the
            // number of frames.
            const std::uint32_t samples = kRate / 15;
            Bytes pcm;
            // Counting from soundAt carries the waves on across frame borders. Periods of 400
            // samples on the left and 300 on the right keep the channels apart.
            for (std::uint32_t i = 0; i < samples; ++i) {
                Put16(pcm, static_cast<std::uint16_t>(
                               static_cast<std::int16_t>(((soundAt + i) % 400) * 60 - 12000)));
                Put16(pcm, static_cast<std::uint16_t>(
                               static_cast<std::int16_t>(((soundAt + i) % 300) * 50 - 7500)));
            }
            if (w.Write(audioStream, soundAt, samples, pcm, AVIIF_KEYFRAME) != AviStatus::Ok)
                return false;
            soundAt += samples;
        }
    }
    // Closing is part of the result, since a write that fails there would leave a file that cannot
    // be used.
    return w.Close() == AviStatus::Ok;
}

} // namespace conv_test
