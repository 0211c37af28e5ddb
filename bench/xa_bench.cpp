// XA encoding speed: one minute of 16-bit stereo PCM into 37.8 kHz stereo XA,
// from a 44.1 kHz source (resampled) and from a 37.8 kHz one (copied), with as many
// threads as the process may use. The "realtime" counter is seconds of sound encoded
// per second of wall time (the calling thread's processor time would leave out what
// the other threads do). Then ten
// minutes from 44.1 kHz with the machine's thread count (argument 0), and with one
// to five threads, timed by the wall clock ("wall_s", seconds per file).

#include "codec/xa_encoder.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kMinute = 60.0;
constexpr std::size_t kBlockValues = 4096; // what the sound sources deliver per read

// Two tones with a slow sweep and some noise, so every filter and range gets used.
std::vector<std::int16_t> StereoMusic(double rate, double seconds) {
    const auto frames = static_cast<std::size_t>(rate * seconds);
    std::vector<std::int16_t> pcm(2 * frames);
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0.0, 400.0);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = i / rate;
        const double sweep = std::sin(2 * M_PI * (200 * t + 30 * t * t));
        pcm[2 * i] = static_cast<std::int16_t>(
            std::lround(9000 * std::sin(2 * M_PI * 440 * t) + 6000 * sweep + noise(rng)));
        pcm[2 * i + 1] = static_cast<std::int16_t>(
            std::lround(9000 * std::sin(2 * M_PI * 660 * t) - 6000 * sweep + noise(rng)));
    }
    return pcm;
}

void EncodeAll(benchmark::State& state, const std::vector<std::int16_t>& pcm, double inputRate,
               unsigned threads) {
    // Outputs are regular files (a device is refused): one in the temporary directory,
    // removed after each run.
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("xa_bench_" + std::to_string(::getpid()) + ".xa"))
                                        .string();
    CXaEncoder encoder(path, true, 2, inputRate, threads);
    for (std::size_t done = 0; done < pcm.size(); done += kBlockValues) {
        const std::size_t n = std::min(kBlockValues, pcm.size() - done);
        encoder.Encode(pcm.data() + done, static_cast<std::uint32_t>(2 * n));
    }
    if (!encoder.Finish())
        state.SkipWithError("write failed");
    std::filesystem::remove(path);
}

void EncodeMinute(benchmark::State& state, double inputRate) {
    const auto pcm = StereoMusic(inputRate, kMinute);
    for (auto _ : state)
        EncodeAll(state, pcm, inputRate, 0);
    state.counters["realtime"] = benchmark::Counter(
        kMinute * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Xa44100To37800Stereo(benchmark::State& state) {
    EncodeMinute(state, 44100.0);
}
void BM_Xa37800To37800Stereo(benchmark::State& state) {
    EncodeMinute(state, 37800.0);
}

void BM_XaTenMinutes44100To37800Stereo(benchmark::State& state) {
    static const auto pcm = StereoMusic(44100.0, 10 * kMinute);
    const auto threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state)
        EncodeAll(state, pcm, 44100.0, threads);
    state.counters["wall_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Xa44100To37800Stereo)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xa37800To37800Stereo)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XaTenMinutes44100To37800Stereo)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
