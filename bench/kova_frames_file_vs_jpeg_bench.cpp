// KOVA against libjpeg-turbo on frames from a file rather than the bench's own: raw
// packed RGB24 frames one after another, named with their size by TOVIX_BENCH_FRAMES
// (for example /tmp/mixed.rgb:320x240; bench/make_photo_frames.sh writes such a file
// of photographic-like footage). One thread, the scale carried from frame to frame and
// the budget of an x2 15 fps stream (ten sectors a frame, scaled to the frame's area),
// as a one-thread STR job codes them; the anchor codes the same frames at the quality
// whose mean size is nearest KOVA's. A ratio above 1 means KOVA is faster.
#include "codec/kova_codec.h"
#include "codec/kova_tables.h"
#include "platform/warning.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <turbojpeg.h>
#include <vector>

namespace {

struct FramesFile {
    int width = 0, height = 0;
    std::vector<std::vector<std::uint8_t>> frames;
    std::string error;
};

const FramesFile& Frames() {
    static const FramesFile file = [] {
        FramesFile f;
        const char* spec = std::getenv("TOVIX_BENCH_FRAMES");
        const std::string s = spec ? spec : "";
        const std::size_t colon = s.rfind(':');
        if (colon == std::string::npos ||
            std::sscanf(s.c_str() + colon + 1, "%dx%d", &f.width, &f.height) != 2 || f.width <= 0 ||
            f.height <= 0 || f.width > 4096 || f.height > 4096) {
            f.error = "set TOVIX_BENCH_FRAMES=file:WIDTHxHEIGHT";
            return f;
        }
        std::ifstream in(s.substr(0, colon), std::ios::binary);
        const std::size_t bytes = std::size_t(f.width) * std::size_t(f.height) * 3;
        for (std::vector<std::uint8_t> frame(bytes);
             in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(bytes));)
            f.frames.push_back(frame);
        if (f.frames.empty())
            f.error = "no whole frame in " + s.substr(0, colon);
        return f;
    }();
    return file;
}

int Quiet(const char*) {
    return 1;
}

using Clock = std::chrono::steady_clock;

// range(0): image version.
void EncodeFramesFileVsJpeg(benchmark::State& state) {
    const FramesFile& f = Frames();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    SetWarningHandler(Quiet);
    KovaSetDefaultTables();
    const auto budget =
        static_cast<std::uint32_t>(std::uint64_t{10 * 2016} * f.width * f.height / (320 * 240)) &
        ~3u;
    CKovaCodec codec(kKovaInputRgb24, static_cast<std::uint16_t>(f.width),
                     static_cast<std::uint16_t>(f.height),
                     static_cast<std::uint8_t>(state.range(0)));
    codec.SetThreads(1);
    auto kovaPass = [&] {
        std::uint16_t scale = 0;
        double bytes = 0;
        for (const auto& frame : f.frames) {
            std::uint32_t* out = nullptr;
            bytes +=
                codec.EncodeFrame(frame.data(), &out, budget, kKovaMinFillRatio, scale, &scale);
        }
        return bytes / static_cast<double>(f.frames.size());
    };

    tjhandle jpeg = tjInitCompress();
    std::vector<unsigned char> buffer(tjBufSize(f.width, f.height, TJSAMP_420));
    auto jpegPass = [&](int quality) {
        double bytes = 0;
        for (const auto& frame : f.frames) {
            unsigned char* out = buffer.data();
            unsigned long size = buffer.size();
            if (tjCompress2(jpeg, frame.data(), f.width, 0, f.height, TJPF_RGB, &out, &size,
                            TJSAMP_420, quality, TJFLAG_NOREALLOC) != 0)
                std::abort();
            bytes += static_cast<double>(size);
        }
        return bytes / static_cast<double>(f.frames.size());
    };
    const double kovaMean = kovaPass(); // also warms up
    // The anchor's sizes grow with its quality: mean(lo) <= KOVA's < mean(hi), narrowed.
    int lo = 1, hi = 100;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        (jpegPass(mid) <= kovaMean ? lo : hi) = mid;
    }
    const int quality = kovaMean - jpegPass(lo) <= jpegPass(hi) - kovaMean ? lo : hi;

    // The fastest pass of each, taken in turns, so that a pass the machine slowed moves
    // neither.
    double kova = 1e30, anchor = 1e30, jpegMean = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(kovaPass());
        const auto t1 = Clock::now();
        jpegMean = jpegPass(quality);
        const auto t2 = Clock::now();
        kova = std::min(kova, std::chrono::duration<double>(t1 - t0).count());
        anchor = std::min(anchor, std::chrono::duration<double>(t2 - t1).count());
    }
    tjDestroy(jpeg);
    state.counters["kova_fps"] = static_cast<double>(f.frames.size()) / kova;
    state.counters["vs_jpeg_same_size"] = anchor / kova;
    state.counters["kova_bytes"] = kovaMean;
    state.counters["jpeg_bytes"] = jpegMean;
    state.counters["jpeg_quality"] = quality;
    ResetWarningHandler();
}
BENCHMARK(EncodeFramesFileVsJpeg)
    ->ArgNames({"version"})
    ->Arg(2)
    ->Arg(3)
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

} // namespace
