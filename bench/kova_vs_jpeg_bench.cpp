// KOVA against libjpeg-turbo on the same camera-like frames, in the same run: every
// frame is coded by both, one after the other, so the ratios hold whatever else the
// machine is doing. Encoding runs the size search at the default budget of ten
// sectors (scaled to the frame's area for the odd size), with the scale carried from
// frame to frame as the STR writer does or from scratch; the anchor is libjpeg-turbo
// at quality 75 and at the quality whose mean size is nearest KOVA's. Decoding
// compares KOVA's frames with JPEG frames of the same mean size. A ratio above 1 means
// KOVA is faster.
#include "codec/kova_codec.h"
#include "codec/kova_tables.h"
#include "platform/warning.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <turbojpeg.h>
#include <vector>

#include "../tests/codec/camera_frames.h"

namespace {

constexpr int kFrames = 300;
constexpr std::uint32_t kBudget320x240 = 10 * 2016;

struct Sequence {
    int width, height;
    std::uint32_t budget;
    std::vector<std::vector<std::uint8_t>> frames;
};

// range: 0 = 320 x 240, 1 = 311 x 203.
const Sequence& Frames(int which) {
    static Sequence sequences[2];
    Sequence& s = sequences[which];
    if (s.frames.empty()) {
        s.width = which == 0 ? 320 : 311;
        s.height = which == 0 ? 240 : 203;
        s.budget = static_cast<std::uint32_t>(std::uint64_t{kBudget320x240} * s.width * s.height /
                                              (320 * 240)) &
                   ~3u;
        s.frames.resize(kFrames);
        std::vector<std::thread> makers;
        const unsigned n = 8;
        for (unsigned t = 0; t < n; ++t)
            makers.emplace_back([&s, t] {
                for (unsigned i = t; i < kFrames; i += n)
                    s.frames[i] = camera_frames::CameraFrame(s.width, s.height, i);
            });
        for (auto& m : makers)
            m.join();
    }
    return s;
}

int Quiet(const char*) {
    return 1;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

class Jpeg {
public:
    explicit Jpeg(const Sequence& s)
        : m_seq(s), m_compress(tjInitCompress()), m_decompress(tjInitDecompress()),
          m_buffer(tjBufSize(s.width, s.height, TJSAMP_420)) {}
    ~Jpeg() {
        tjDestroy(m_compress);
        tjDestroy(m_decompress);
    }
    Jpeg(const Jpeg&) = delete;
    Jpeg& operator=(const Jpeg&) = delete;

    // Bytes of one frame at a quality, into the reusable buffer.
    unsigned long Encode(const std::uint8_t* rgb, int quality) {
        unsigned char* out = m_buffer.data();
        unsigned long size = m_buffer.size();
        if (tjCompress2(m_compress, rgb, m_seq.width, 0, m_seq.height, TJPF_RGB, &out, &size,
                        TJSAMP_420, quality, TJFLAG_NOREALLOC) != 0)
            std::abort();
        return size;
    }
    const unsigned char* Data() const { return m_buffer.data(); }

    void Decode(const unsigned char* jpeg, unsigned long size, std::uint8_t* rgb) {
        if (tjDecompress2(m_decompress, jpeg, size, rgb, m_seq.width, 0, m_seq.height, TJPF_RGB,
                          0) != 0)
            std::abort();
    }

    // The quality whose mean size over a sample of the frames is nearest the target.
    int QualityForMeanSize(double target) {
        auto mean = [this](int q) {
            double sum = 0;
            int n = 0;
            for (std::size_t i = 0; i < m_seq.frames.size(); i += 10, ++n)
                sum += static_cast<double>(Encode(m_seq.frames[i].data(), q));
            return sum / n;
        };
        int lo = 1, hi = 100; // mean(lo) <= target < mean(hi) narrowed down
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            (mean(mid) <= target ? lo : hi) = mid;
        }
        return target - mean(lo) <= mean(hi) - target ? lo : hi;
    }

private:
    const Sequence& m_seq;
    tjhandle m_compress;
    tjhandle m_decompress;
    std::vector<unsigned char> m_buffer;
};

struct KovaPass {
    std::vector<std::vector<std::uint32_t>> streams;
    std::vector<std::uint32_t> sizes;
    double meanBytes = 0;
};

// Encodes the whole sequence as the STR and BS writers do: the scale carried or not,
// and the frames after each announced to the codec, which encodes them ahead when it
// has threads. sink(i, words, bytes) sees each frame.
template <class Sink>
void EncodeSequence(CKovaCodec& codec, const Sequence& s, bool carry, const Sink& sink) {
    std::uint16_t scale = 0;
    std::vector<KovaUpcomingFrame> next;
    for (std::size_t i = 0; i < s.frames.size(); ++i) {
        if (!carry)
            scale = 0;
        next.clear();
        for (std::size_t k = i + 1; k < s.frames.size() && next.size() < codec.FramesAhead(); ++k)
            next.push_back({s.frames[k].data(), s.budget});
        codec.AnnounceFrames(i, scale, kKovaMinFillRatio, next);
        std::uint32_t* out = nullptr;
        const std::uint32_t n =
            codec.EncodeFrame(s.frames[i].data(), &out, s.budget, kKovaMinFillRatio, scale, &scale);
        sink(i, out, n);
    }
}

// Encodes the whole sequence, keeping the streams.
KovaPass EncodeAll(CKovaCodec& codec, const Sequence& s, bool carry) {
    KovaPass pass;
    double sum = 0;
    EncodeSequence(codec, s, carry, [&](std::size_t, const std::uint32_t* out, std::uint32_t n) {
        pass.streams.emplace_back(out, out + n / 4);
        pass.sizes.push_back(n);
        sum += n;
    });
    pass.meanBytes = sum / static_cast<double>(s.frames.size());
    return pass;
}

// range(0): frame size; range(1): image version; range(2): 1 to carry the scale;
// range(3): encoder threads. The anchor runs on one thread throughout.
void EncodeVsJpeg(benchmark::State& state) {
    SetWarningHandler(Quiet);
    KovaSetDefaultTables();
    const Sequence& s = Frames(static_cast<int>(state.range(0)));
    const auto version = static_cast<std::uint8_t>(state.range(1));
    const bool carry = state.range(2) != 0;
    CKovaCodec codec(kKovaInputRgb24, static_cast<std::uint16_t>(s.width),
                     static_cast<std::uint16_t>(s.height), version);
    codec.SetThreads(static_cast<unsigned>(state.range(3)));
    Jpeg jpeg(s);
    const double kovaMean = EncodeAll(codec, s, carry).meanBytes; // also warms up
    const int sameSize = jpeg.QualityForMeanSize(kovaMean);

    // Whole passes, one codec after the other: frames encoded ahead on other threads
    // would otherwise be encoded while the anchor's time is taken. The ratios are the
    // median of those of each round, so that a round the machine slowed moves nothing.
    std::vector<double> vs75, vsSame;
    double kova = 0, jpegBytes = 0;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        EncodeSequence(codec, s, carry, [](std::size_t, const std::uint32_t* out, std::uint32_t) {
            benchmark::DoNotOptimize(out);
        });
        const auto t1 = Clock::now();
        for (const auto& f : s.frames)
            benchmark::DoNotOptimize(jpeg.Encode(f.data(), 75));
        const auto t2 = Clock::now();
        for (const auto& f : s.frames)
            jpegBytes += static_cast<double>(jpeg.Encode(f.data(), sameSize));
        const auto t3 = Clock::now();
        kova += Seconds(t1 - t0);
        vs75.push_back(Seconds(t2 - t1) / Seconds(t1 - t0));
        vsSame.push_back(Seconds(t3 - t2) / Seconds(t1 - t0));
        frames += s.frames.size();
    }
    state.counters["kova_fps"] = static_cast<double>(frames) / kova;
    state.counters["vs_jpeg_q75"] = Median(vs75);
    state.counters["vs_jpeg_same_size"] = Median(vsSame);
    state.counters["kova_bytes"] = kovaMean;
    state.counters["jpeg_bytes"] = jpegBytes / static_cast<double>(frames);
    state.counters["jpeg_quality"] = sameSize;
    ResetWarningHandler();
}
BENCHMARK(EncodeVsJpeg)
    ->ArgNames({"size", "version", "carry", "threads"})
    ->Args({0, 2, 1, 1})
    ->Args({0, 2, 0, 1})
    ->Args({0, 3, 1, 1})
    ->Args({1, 2, 1, 1})
    ->Args({0, 2, 1, 4})
    ->Args({0, 2, 0, 4})
    ->Args({1, 2, 1, 4})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// range(0): frame size; range(1): image version.
void DecodeVsJpeg(benchmark::State& state) {
    SetWarningHandler(Quiet);
    KovaSetDefaultTables();
    const Sequence& s = Frames(static_cast<int>(state.range(0)));
    const auto version = static_cast<std::uint8_t>(state.range(1));
    CKovaCodec encoder(kKovaInputRgb24, static_cast<std::uint16_t>(s.width),
                       static_cast<std::uint16_t>(s.height), version);
    encoder.SetThreads(1);
    const KovaPass pass = EncodeAll(encoder, s, true);
    Jpeg jpeg(s);
    const int quality = jpeg.QualityForMeanSize(pass.meanBytes);
    std::vector<std::vector<unsigned char>> jpegs;
    double jpegBytes = 0;
    for (const auto& f : s.frames) {
        const unsigned long n = jpeg.Encode(f.data(), quality);
        jpegs.emplace_back(jpeg.Data(), jpeg.Data() + n);
        jpegBytes += static_cast<double>(n);
    }
    CKovaCodec decoder;
    decoder.SetSize(static_cast<std::uint16_t>(s.width), static_cast<std::uint16_t>(s.height));
    std::vector<std::uint8_t> rgb(std::size_t{static_cast<unsigned>(s.width)} *
                                  static_cast<unsigned>(s.height) * 3);
    std::vector<std::uint32_t> work;

    double kova = 0, anchor = 0;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < s.frames.size(); ++i) {
            work = pass.streams[i]; // a decode swaps its input in place
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(decoder.DecodeFrame(work.data(), pass.sizes[i], rgb.data()));
            const auto t1 = Clock::now();
            jpeg.Decode(jpegs[i].data(), jpegs[i].size(), rgb.data());
            benchmark::DoNotOptimize(rgb.data());
            const auto t2 = Clock::now();
            kova += Seconds(t1 - t0);
            anchor += Seconds(t2 - t1);
            ++frames;
        }
    }
    state.counters["kova_fps"] = static_cast<double>(frames) / kova;
    state.counters["vs_jpeg_same_size"] = anchor / kova;
    state.counters["kova_bytes"] = pass.meanBytes;
    state.counters["jpeg_bytes"] = jpegBytes / static_cast<double>(s.frames.size());
    ResetWarningHandler();
}
BENCHMARK(DecodeVsJpeg)
    ->ArgNames({"size", "version"})
    ->Args({0, 2})
    ->Args({0, 3})
    ->Args({1, 2})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
