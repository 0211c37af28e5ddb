// The sound is right, not only the bytes: the encoder's files, read back by a
// plain decoder of the format, give the input back with a high signal-to-noise
// ratio, at both XA rates, mono and stereo, with and without resampling.

#include "xa_test_util.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Signal = std::function<double(double seconds)>;

constexpr double kAmplitude = 12000.0;
constexpr double kSeconds = 1.0;

Signal Sine(double hz) {
    return [hz](double t) { return kAmplitude * std::sin(2 * M_PI * hz * t); };
}

// A linear sweep from f0 to f1 over the test's length.
Signal Chirp(double f0, double f1) {
    return [f0, f1](double t) {
        return kAmplitude * std::sin(2 * M_PI * (f0 * t + (f1 - f0) * t * t / (2 * kSeconds)));
    };
}

std::vector<std::int16_t> Sample(const Signal& s, double rate) {
    std::vector<std::int16_t> v(static_cast<std::size_t>(rate * kSeconds));
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<std::int16_t>(std::lround(s(i / rate)));
    return v;
}

// Ratio of the reference's power to the error's, in dB, over the decoded samples
// after a short settling time, at the best of a few lags either way.
double SnrDb(const std::vector<double>& reference, const std::vector<std::int16_t>& decoded) {
    constexpr int kSettle = 64;
    double best = -1e9;
    for (int lag = -2; lag <= 2; ++lag) {
        double signal = 0.0;
        double noise = 0.0;
        for (std::size_t k = kSettle; k < decoded.size(); ++k) {
            const long r = static_cast<long>(k) + lag;
            if (r < 0 || r >= static_cast<long>(reference.size()))
                continue;
            signal += reference[r] * reference[r];
            noise += (reference[r] - decoded[k]) * (reference[r] - decoded[k]);
        }
        best = std::max(best, 10 * std::log10(signal / std::max(noise, 1e-9)));
    }
    return best;
}

struct Case {
    const char* name;
    bool is37_8kHz;
    double inputRate;
    Signal left;
    Signal right; // empty for mono
    double minSnrDb;
};

class XaSound : public ::testing::TestWithParam<Case> {};

TEST_P(XaSound, DecodesBackToTheInput) {
    const Case& c = GetParam();
    const bool stereo = static_cast<bool>(c.right);
    const double outRate = c.is37_8kHz ? 37800.0 : 18900.0;
    std::vector<Signal> channels = {c.left};
    if (stereo)
        channels.push_back(c.right);

    std::vector<std::vector<std::int16_t>> input;
    for (const Signal& s : channels)
        input.push_back(Sample(s, c.inputRate));
    std::vector<std::int16_t> pcm;
    for (std::size_t i = 0; i < input[0].size(); ++i)
        for (const auto& ch : input)
            pcm.push_back(ch[i]);

    const auto file = xa_test::EncodeXa(
        {c.is37_8kHz, static_cast<std::uint16_t>(stereo ? 2 : 1), c.inputRate}, pcm);
    const auto decoded = xa_test::DecodeXa(file, stereo);
    ASSERT_EQ(decoded.size(), channels.size());

    for (std::size_t ch = 0; ch < channels.size(); ++ch) {
        // The reference at the output rate: the input itself at equal rates, else
        // the signal at the output instants, with the resampler's gain of 255/256.
        std::vector<double> reference;
        if (c.inputRate == outRate) {
            reference.assign(input[ch].begin(), input[ch].end());
        } else {
            const auto n = static_cast<std::size_t>(outRate * kSeconds);
            for (std::size_t k = 0; k < n; ++k)
                reference.push_back(channels[ch](k / outRate) * 255.0 / 256.0);
        }
        // Every input sample but the resampler's last few comes out, then padding.
        ASSERT_GE(decoded[ch].size() + 3, reference.size());
        std::vector<std::int16_t> out(decoded[ch].begin(),
                                      decoded[ch].begin() +
                                          std::min(decoded[ch].size(), reference.size()));
        const double snr = SnrDb(reference, out);
        RecordProperty(std::string("snr_db_ch") + std::to_string(ch), std::to_string(snr));
        EXPECT_GE(snr, c.minSnrDb) << c.name << " channel " << ch;
    }
}

// Thresholds sit about 3 dB under what the encoder gives. Sweeps into the upper
// band score lower (four bits say less about fast changes), and with resampling the
// four-tap filter's droop bounds the ratio. Tones that clip the quantiser on the
// positive side (1200 Hz at 18.9 kHz) lose most: the coder feeds back the clamped
// value 0x7FFF, one code step above what the decoder rebuilds from code 7.
INSTANTIATE_TEST_SUITE_P(
    Signals, XaSound,
    ::testing::Values(
        Case{"mono sine 37.8", true, 37800.0, Sine(1000), {}, 50},
        Case{"mono chirp 37.8", true, 37800.0, Chirp(100, 8000), {}, 26},
        Case{"stereo sine 37.8", true, 37800.0, Sine(1000), Sine(1700), 38},
        Case{"stereo chirp 37.8", true, 37800.0, Chirp(100, 8000), Chirp(6000, 200), 26},
        Case{"mono sine 18.9", false, 18900.0, Sine(1000), {}, 38},
        Case{"stereo chirp 18.9", false, 18900.0, Chirp(100, 4000), Chirp(3000, 150), 26},
        Case{"mono sine 44.1 to 37.8", true, 44100.0, Sine(1000), {}, 44},
        Case{"stereo chirp 44.1 to 37.8", true, 44100.0, Chirp(100, 2000), Chirp(1500, 100), 38},
        Case{"stereo sine 44.1 to 18.9", false, 44100.0, Sine(800), Sine(1200), 22},
        Case{"mono chirp 22.05 to 37.8", true, 22050.0, Chirp(100, 2000), {}, 29},
        Case{"mono chirp 37.8 to 18.9", false, 37800.0, Chirp(100, 2000), {}, 33}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

} // namespace
