// KOVA against libjpeg-turbo on the same camera-like frames, in the same run: every
// frame is coded by both, one after the other, so the ratios hold whatever else the
// machine is doing. Encoding runs the size search at the default budget of ten
// sectors (scaled to the frame's area for the odd size), with the scale carried from
// frame to frame as the STR writer does or from scratch. The anchors are libjpeg-turbo
// at quality 75, at the quality whose mean size is nearest KOVA's, and with a size
// search of its own to the same budget (equal work: qualities bisected from the one the
// frame before ended on, until the frame fills at least the same fraction of the
// budget). JPEG gets as many threads as KOVA uses, each coding its share of the frames
// (a run of them, so that its search carries its quality along). Every speed is frames
// by wall time. Decoding compares KOVA's frames with JPEG frames of the same mean size.
// A ratio above 1 means KOVA is faster.
//
// The sequences: a slow pan at 320 x 240 and at the odd size 311 x 203, and edited
// footage at 320 x 240 (cuts between stills and pans), on which the search's scale
// moves from frame to frame as on real material.
#include "codec/kova_codec.h"
#include "codec/kova_engine.h"
#include "codec/kova_tables.h"
#include "platform/warning.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <memory>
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

// which: 0 = 320 x 240, 1 = 311 x 203, 2 = edited footage at 320 x 240.
const Sequence& Frames(int which) {
    static Sequence sequences[3];
    Sequence& s = sequences[which];
    if (s.frames.empty()) {
        s.width = which == 1 ? 311 : 320;
        s.height = which == 1 ? 203 : 240;
        s.budget = static_cast<std::uint32_t>(std::uint64_t{kBudget320x240} * s.width * s.height /
                                              (320 * 240)) &
                   ~3u;
        s.frames.resize(kFrames);
        std::vector<std::thread> makers;
        const unsigned n = 8;
        for (unsigned t = 0; t < n; ++t)
            makers.emplace_back([&s, t, which] {
                for (unsigned i = t; i < kFrames; i += n)
                    s.frames[i] = which == 2
                                      ? camera_frames::MixedFootageFrame(s.width, s.height, i)
                                      : camera_frames::CameraFrame(s.width, s.height, i);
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

    // The frame at the quality a size search settles on: a size between ratio x budget
    // and the budget, from the quality the frame before ended on (moved by one at the
    // first step, then bisected, as KOVA's search moves its scale); failing that, the
    // largest quality within the budget, or the smallest.
    unsigned long EncodeToBudget(const std::uint8_t* rgb, unsigned long budget, double ratio,
                                 int& quality) {
        int lo = 1, hi = 100, fits = 0;
        int q = std::clamp(quality, lo, hi);
        for (bool first = true;; first = false) {
            const unsigned long n = Encode(rgb, q);
            if (n <= budget && static_cast<double>(n) >= ratio * static_cast<double>(budget)) {
                quality = q;
                return n;
            }
            if (n > budget) {
                hi = q - 1;
            } else {
                lo = q + 1;
                fits = q;
            }
            if (lo > hi)
                break;
            q = std::clamp(first ? (n > budget ? q - 1 : q + 1) : (lo + hi + 1) / 2, lo, hi);
        }
        quality = fits > 0 ? fits : 1;
        return Encode(rgb, quality);
    }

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

// JPEG coders for threads, each coding a run of the frames: frames in parallel, which
// is how JPEG would use the threads KOVA has.
class JpegTeam {
public:
    JpegTeam(const Sequence& s, unsigned threads) : m_seq(s) {
        for (unsigned t = 0; t < std::max(threads, 1u); ++t)
            m_coders.push_back(std::make_unique<Jpeg>(s));
    }
    Jpeg& First() { return *m_coders.front(); }

    // code(coder, frame, carried) for every frame; carried starts at 75 for each run.
    // Returns the bytes of all frames.
    template <class Code> double Pass(const Code& code) {
        const std::size_t n = m_seq.frames.size(), teams = m_coders.size();
        std::vector<double> bytes(teams, 0);
        auto run = [&](std::size_t t) {
            int carried = 75;
            for (std::size_t i = n * t / teams; i < n * (t + 1) / teams; ++i)
                bytes[t] += static_cast<double>(code(*m_coders[t], m_seq.frames[i], carried));
        };
        std::vector<std::thread> others;
        for (std::size_t t = 1; t < teams; ++t)
            others.emplace_back(run, t);
        run(0);
        for (auto& t : others)
            t.join();
        double sum = 0;
        for (double b : bytes)
            sum += b;
        return sum;
    }

private:
    const Sequence& m_seq;
    std::vector<std::unique_ptr<Jpeg>> m_coders;
};

// range(0): frames (see Frames); range(1): image version; range(2): 1 to carry the
// scale; range(3): encoder threads, 0 for as many as the process may use (run under
// `taskset -c 0` for the default on one core). JPEG gets the threads KOVA uses.
void EncodeVsJpeg(benchmark::State& state) {
    SetWarningHandler(Quiet);
    KovaSetDefaultTables();
    const Sequence& s = Frames(static_cast<int>(state.range(0)));
    const auto version = static_cast<std::uint8_t>(state.range(1));
    const bool carry = state.range(2) != 0;
    const auto w = static_cast<std::uint16_t>(s.width), h = static_cast<std::uint16_t>(s.height);
    CKovaCodec codec(kKovaInputRgb24, w, h, version);
    codec.SetThreads(static_cast<unsigned>(state.range(3)));
    const unsigned threads = codec.Engine()->Threads();
    CKovaCodec single(kKovaInputRgb24, w, h, version);
    single.SetThreads(1);
    JpegTeam jpeg(s, threads);
    const double kovaMean = EncodeAll(codec, s, carry).meanBytes; // also warms up
    const int sameSize = jpeg.First().QualityForMeanSize(kovaMean);

    // Whole passes, one coder after the other: frames encoded ahead on other threads
    // would otherwise be encoded while the anchor's time is taken. The ratios are the
    // median of those of each round, so that a round the machine slowed moves nothing.
    std::vector<double> vs75, vsSame, vsSearch, speedup;
    double kova = 0, jpegBytes = 0, searchBytes = 0;
    std::uint64_t frames = 0;
    auto pass = [](const auto& body) {
        const auto t0 = Clock::now();
        body();
        return Seconds(Clock::now() - t0);
    };
    auto keep = [](std::size_t, const std::uint32_t* out, std::uint32_t) {
        benchmark::DoNotOptimize(out);
    };
    for (auto _ : state) {
        const double k = pass([&] { EncodeSequence(codec, s, carry, keep); });
        const double one = pass([&] { EncodeSequence(single, s, carry, keep); });
        const double q75 = pass([&] {
            jpeg.Pass([](Jpeg& j, const std::vector<std::uint8_t>& f, int&) {
                return j.Encode(f.data(), 75);
            });
        });
        double bytes = 0, searched = 0;
        const double same = pass([&] {
            bytes = jpeg.Pass([&](Jpeg& j, const std::vector<std::uint8_t>& f, int&) {
                return j.Encode(f.data(), sameSize);
            });
        });
        const double search = pass([&] {
            searched = jpeg.Pass([&](Jpeg& j, const std::vector<std::uint8_t>& f, int& quality) {
                if (!carry)
                    quality = 75;
                return j.EncodeToBudget(f.data(), s.budget, kKovaMinFillRatio, quality);
            });
        });
        kova += k;
        jpegBytes += bytes;
        searchBytes += searched;
        vs75.push_back(q75 / k);
        vsSame.push_back(same / k);
        vsSearch.push_back(search / k);
        speedup.push_back(one / k);
        frames += s.frames.size();
    }
    state.counters["threads"] = threads;
    state.counters["kova_fps"] = static_cast<double>(frames) / kova;
    state.counters["vs_one_thread"] = Median(speedup);
    state.counters["vs_jpeg_q75"] = Median(vs75);
    state.counters["vs_jpeg_same_size"] = Median(vsSame);
    state.counters["vs_jpeg_search"] = Median(vsSearch);
    state.counters["kova_bytes"] = kovaMean;
    state.counters["jpeg_bytes"] = jpegBytes / static_cast<double>(frames);
    state.counters["jpeg_search_bytes"] = searchBytes / static_cast<double>(frames);
    state.counters["jpeg_quality"] = sameSize;
    ResetWarningHandler();
}
BENCHMARK(EncodeVsJpeg)
    ->ArgNames({"frames", "version", "carry", "threads"})
    ->Args({0, 2, 1, 1})
    ->Args({0, 2, 0, 1})
    ->Args({0, 3, 1, 1})
    ->Args({1, 2, 1, 1})
    ->Args({2, 2, 1, 1})
    ->Args({2, 3, 1, 1})
    ->Args({0, 2, 1, 4})
    ->Args({0, 2, 0, 4})
    ->Args({1, 2, 1, 4})
    ->Args({2, 2, 1, 4})
    ->Args({2, 3, 1, 4})
    ->Args({2, 2, 1, 0})
    ->Iterations(5)
    ->UseRealTime()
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
    ->ArgNames({"frames", "version"})
    ->Args({0, 2})
    ->Args({0, 3})
    ->Args({1, 2})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
