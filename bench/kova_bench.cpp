// KOVA codec throughput on 320 x 240 frames of natural-looking content: encoding with
// the size search at the default budget of 10 sectors, in both image versions, and
// decoding.
#include "codec/kova_codec.h"
#include "codec/kova_tables.h"
#include "platform/warning.h"

#include <benchmark/benchmark.h>
#include <vector>

#include "../tests/codec/kova_test_support.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr std::uint32_t kBudget = 10 * 2016; // ten sectors of payload
constexpr int kFrames = 16;

int Quiet(const char*) {
    return 1;
}

const std::vector<std::vector<std::uint8_t>>& Frames() {
    static const auto frames = [] {
        std::vector<std::vector<std::uint8_t>> f;
        for (int i = 0; i < kFrames; ++i)
            f.push_back(kova_test::NaturalFrame(kWidth, kHeight, static_cast<unsigned>(i), 8.0));
        return f;
    }();
    return frames;
}

// range(0): image version; range(1): 1 to carry the scale from frame to frame as the
// writers do, 0 to start every frame from scratch (the longest searches).
void EncodeWithSearch(benchmark::State& state) {
    SetWarningHandler(Quiet);
    KovaSetDefaultTables();
    const auto version = static_cast<std::uint8_t>(state.range(0));
    const bool carryScale = state.range(1) != 0;
    CKovaCodec codec(kKovaInputRgb24, kWidth, kHeight, version);
    std::uint16_t scale = 0;
    std::size_t i = 0, bytes = 0;
    for (auto _ : state) {
        if (!carryScale)
            scale = 0;
        std::uint32_t* out = nullptr;
        bytes += codec.EncodeFrame(Frames()[i++ % kFrames].data(), &out, kBudget, kKovaMinFillRatio,
                                   scale, &scale);
        benchmark::DoNotOptimize(out);
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes/frame"] =
        static_cast<double>(bytes) / static_cast<double>(state.iterations());
    ResetWarningHandler();
}
// Frames by wall time: the codec splits a frame among the threads the process may use.
BENCHMARK(EncodeWithSearch)->Args({2, 1})->Args({3, 1})->Args({2, 0})->Args({3, 0})->UseRealTime();

void Decode(benchmark::State& state) {
    SetWarningHandler(Quiet);
    KovaSetDefaultTables();
    const auto version = static_cast<std::uint8_t>(state.range(0));
    CKovaCodec encoder(kKovaInputRgb24, kWidth, kHeight, version);
    std::vector<std::vector<std::uint32_t>> streams;
    std::vector<std::uint32_t> sizes;
    std::uint16_t scale = 0;
    for (const auto& f : Frames()) {
        std::uint32_t* out = nullptr;
        const std::uint32_t n =
            encoder.EncodeFrame(f.data(), &out, kBudget, kKovaMinFillRatio, scale, &scale);
        streams.emplace_back(out, out + n / 4);
        sizes.push_back(n);
    }
    CKovaCodec decoder;
    decoder.SetSize(kWidth, kHeight);
    std::vector<std::uint8_t> rgb(std::size_t{kWidth} * kHeight * 3);
    std::vector<std::uint32_t> work;
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t k = i++ % kFrames;
        work = streams[k]; // a decode swaps its input in place
        benchmark::DoNotOptimize(decoder.DecodeFrame(work.data(), sizes[k], rgb.data()));
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    ResetWarningHandler();
}
BENCHMARK(Decode)->Arg(2)->Arg(3);

} // namespace
