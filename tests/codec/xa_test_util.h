#pragma once
// Helpers shared by the XA tests: a temporary file per test, encoding a whole
// sample vector into bytes, and a plain XA ADPCM decoder that reads the sector
// files back into PCM.

#include "codec/xa_encoder.h"
#include "codec/xa_format.h"
#include "recording_ui.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace xa_test {

using ::RecordingUi;

// A file in the test's temporary directory, named after the running test and the
// process, so that test runs side by side do not share it.
class TempFile {
public:
    explicit TempFile(const std::string& suffix = ".xa") {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        m_path = ::testing::TempDir() + "xa_" + name + "_" + std::to_string(::getpid()) + suffix;
    }
    ~TempFile() { std::filesystem::remove(m_path); }
    const std::string& path() const { return m_path; }
    std::vector<std::uint8_t> Read() const {
        std::ifstream in(m_path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::string m_path;
};

struct EncodeParams {
    bool is37_8kHz = true;
    std::uint16_t channels = 2;
    double inputRate = 37800.0;
    unsigned threads = 0;             // the machine's choice
    bool finish = true;               // false: the destructor finishes the file
    unsigned* threadStarts = nullptr; // where to tell how often the threads started
    std::uint64_t expectedValues = 0; // the sound's length told to the encoder, if not 0
};

// Encodes pcm in calls of at most chunk values (the first call of first values,
// when given) and returns the finished file.
inline std::vector<std::uint8_t> EncodeXa(const EncodeParams& p,
                                          const std::vector<std::int16_t>& pcm,
                                          std::size_t chunk = 4096, std::size_t first = 0) {
    TempFile file;
    {
        CXaEncoder encoder(file.path(), p.is37_8kHz, p.channels, p.inputRate, p.threads);
        EXPECT_FALSE(encoder.IsBad());
        if (p.expectedValues)
            encoder.ExpectSound(p.expectedValues);
        for (std::size_t done = 0, n = 0; done < pcm.size(); done += n) {
            n = std::min(done == 0 && first ? first : chunk, pcm.size() - done);
            EXPECT_EQ(encoder.Encode(pcm.data() + done, static_cast<std::uint32_t>(2 * n)), 1);
        }
        if (p.finish) {
            EXPECT_TRUE(encoder.Finish());
        }
        if (p.threadStarts)
            *p.threadStarts = encoder.ThreadStarts();
    }
    return file.Read();
}

// Sound that takes the coder through every filter, range and clamp: stretches of
// silence, near-silence, tones, sweeps, noise of changing loudness and clipping
// square waves, each a few thousand frames long, the channels unlike each other.
// Interleaved when channels is 2.
inline std::vector<std::int16_t> VariedPcm(std::size_t frames, int channels, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<std::int16_t> pcm(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t stretch = i / 3000;
        for (int c = 0; c < channels; ++c) {
            const double t = static_cast<double>(i) + 777.0 * c;
            const double f = 0.002 * (1 + (stretch + c) % 13);
            double v = 0.0;
            switch ((stretch + 2 * c) % 7) {
            case 0:
                break; // silence
            case 1:
                v = 4.0 * noise(rng);
                break; // near silence
            case 2:
                v = 12000.0 * std::sin(t * f);
                break; // tone
            case 3:
                v = 9000.0 * std::sin(t * f * (1 + t * 1e-4));
                break; // sweep
            case 4:
                v = (50.0 + 300.0 * (stretch % 5)) * noise(rng);
                break;
            case 5:
                v = std::sin(t * f) > 0 ? 40000.0 : -40000.0;
                break; // clipping
            default:
                v = 6000.0 * std::sin(t * f) + 2000.0 * noise(rng);
                break;
            }
            pcm[i * channels + c] =
                static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
        }
    }
    return pcm;
}

// A plain decoder of the format, written from the format's description alone: the
// four filter pairs in 1/64 units, integer prediction, 16-bit clamping. Returns one
// vector per channel.
inline std::vector<std::vector<std::int16_t>> DecodeXa(const std::vector<std::uint8_t>& file,
                                                       bool stereo) {
    static constexpr int K0[4] = {0, 60, 115, 98};
    static constexpr int K1[4] = {0, 0, -52, -55};
    std::vector<std::vector<std::int16_t>> out(stereo ? 2 : 1);
    int history[2][2] = {};
    for (std::size_t sector = 0; sector + kXaSectorBytes <= file.size(); sector += kXaSectorBytes) {
        for (int g = 0; g < kXaGroupsPerSector; ++g) {
            const std::uint8_t* group =
                file.data() + sector + kXaSubheaderBytes + g * kXaGroupBytes;
            for (int unit = 0; unit < kXaUnitsPerGroup; ++unit) {
                const std::uint8_t param = group[unit < 4 ? unit : 4 + unit];
                const int filter = (param >> 4) & 3;
                const int range = param & 0x0F;
                const int ch = stereo ? unit & 1 : 0;
                int& y1 = history[ch][0];
                int& y2 = history[ch][1];
                for (int j = 0; j < kXaUnitSamples; ++j) {
                    const std::uint8_t b = group[kXaGroupParamBytes + 4 * j + unit / 2];
                    const int nibble = (unit & 1) ? b >> 4 : b & 0x0F;
                    int s = static_cast<std::int16_t>(nibble << 12) >> range;
                    s += (y1 * K0[filter] + y2 * K1[filter] + 32) >> 6;
                    s = std::clamp(s, -32768, 32767);
                    y2 = y1;
                    y1 = s;
                    out[ch].push_back(static_cast<std::int16_t>(s));
                }
            }
        }
    }
    return out;
}

} // namespace xa_test
