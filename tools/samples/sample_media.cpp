// Makes a few seconds of sample media for trying the converter: a moving picture
// with real structure as numbered raw RGB frames and as an uncompressed AVI with a
// stereo sound track, and a WAV with a tone on the left and a sweep on the right.
//
//   tovix_samples <output directory> [seconds] [mixed]
//
// "mixed" makes the frames edited camera-like footage instead (cuts between stills and
// slow and fast pans of fine and coarse texture), on which the size search's scale
// moves as it does on real material: what the encoder's speed is measured on.
//
// The files are written with their own small RIFF code, so they also serve as
// input written by a writer other than the converter's own.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../tests/codec/camera_frames.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// 44100 / 15 is exactly 2940, so a frame covers a whole number of sample blocks. With a rate that
// does not divide evenly, MakeAvi would leave the remainder to the last frame.
constexpr int kFps = 15;
constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;

using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first, as RIFF requires, whatever the host's byte order; bits above the
// sixteenth are dropped.
void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Copies four bytes and looks for no terminator, so id must have at least four: "fmt " needs its
// space.
void PutId(Bytes& b, const char* id) {
    b.insert(b.end(), id, id + 4);
}
void Patch32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Opens a chunk and returns where its size goes.
std::size_t BeginChunk(Bytes& b, const char* id, const char* listType = nullptr) {
    PutId(b, id);
    // A position and not a pointer, because b may move in memory as it grows.
    const std::size_t sizeAt = b.size();
    Put32(b, 0);
    // The list type comes after the size field, so it counts as part of the chunk's size.
    if (listType)
        PutId(b, listType);
    return sizeAt;
}
// The size covers what follows the size field, hence the - 4. An odd payload gets a zero byte that
// its own size leaves out, which keeps the next chunk on an even offset, but the enclosing chunk
// must count that byte. Chunks therefore have to be closed from the inside out.
void EndChunk(Bytes& b, std::size_t sizeAt) {
    Patch32(b, sizeAt, static_cast<std::uint32_t>(b.size() - sizeAt - 4));
    if (b.size() & 1)
        b.push_back(0);
}

// The limits come before the cast because converting a double outside 0 to 255 is undefined. The
// fraction is dropped: 257.5 gives 255 and 52.5 gives 52.
std::uint8_t Clamp(double v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// One frame, packed top-down RGB24: a drifting colour gradient, a rotating bar
// pattern, a bright disc moving across, and fine texture.
Bytes MakeFrame(int n) {
    Bytes rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    const double t = n / static_cast<double>(kFps);
    // The inner term runs from 0 to 1, so the centre stays between 0.2 and 0.8 of the width, 64 to
    // 256; the next line keeps it between 48 and 192 in height. With a radius of 30 the disc never
    // reaches an edge.
    const double cx = kWidth * (0.2 + 0.6 * (0.5 + 0.5 * std::sin(t * 1.3)));
    const double cy = kHeight * (0.5 + 0.3 * std::cos(t * 0.9));
    const double angle = t * 0.8;
    const double ca = std::cos(angle), sa = std::sin(angle);
    // The seed depends on n alone, so frames differ in their grain but come out the same on each
    // run.
    std::uint32_t noise = 12345u + static_cast<std::uint32_t>(n) * 7919u;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            // Takes higher bits because the lowest bit of such a generator merely alternates. Four
            // bits give 0 to 15, and the subtraction centres the grain on zero, from -7.5 to 7.5.
            const double grain = ((noise >> 24) & 15) - 7.5;
            double r = 255.0 * x / kWidth;
            double g = 255.0 * y / kHeight;
            double b = 128 + 100 * std::sin((x + y) * 0.02 + t * 2);
            const double u = (x - kWidth / 2) * ca + (y - kHeight / 2) * sa;
            // Dims every other bar of 24 pixels. floor matters left of the centre: u = -10 gives
            // bar -1 and u = 10 gives bar 0, while a plain cast would put both in bar 0 and make
            // it twice as wide.
            if (static_cast<int>(std::floor(u / 24)) % 2 == 0) {
                r *= 0.6;
                g *= 0.6;
            }
            const double d = std::hypot(x - cx, y - cy);
            // Comes after the bars, so that the disc covers them and is not dimmed.
            if (d < 30) {
                r = 250;
                g = 240;
                b = 60;
            }
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
            p[0] = Clamp(r + grain);
            p[1] = Clamp(g + grain);
            p[2] = Clamp(b + grain);
        }
    }
    return rgb;
}

// Stereo 16-bit sound: a 440 Hz tone on the left, a 200 Hz to 2 kHz sweep on the right.
std::vector<std::int16_t> MakeSound(int seconds) {
    const int frames = seconds * kSampleRate;
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(frames) * kChannels);
    const double pi = std::acos(-1.0);
    double phase = 0;
    for (int i = 0; i < frames; ++i) {
        const double t = i / static_cast<double>(kSampleRate);
        const double f = 200.0 + 1800.0 * t / seconds;
        // The phase is summed step by step because the frequency changes. sin(2 * pi * f * t)
        // would sweep too fast: the slope of f * t reaches 3800 Hz at the end instead of 2000.
        phase += 2 * pi * f / kSampleRate;
        pcm[2 * i] = static_cast<std::int16_t>(12000 * std::sin(2 * pi * 440 * t));
        pcm[2 * i + 1] = static_cast<std::int16_t>(12000 * std::sin(phase));
    }
    return pcm;
}

// The same 16 bytes describe the sound in the WAV and in the AVI: 44100 * 4 = 176400 bytes a
// second in blocks of 4.
void PutWaveFormat(Bytes& b) {
    Put16(b, 1); // PCM
    Put16(b, kChannels);
    Put32(b, kSampleRate);
    Put32(b, kSampleRate * kChannels * 2);
    Put16(b, kChannels * 2);
    Put16(b, 16);
}

bool WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a full disk may show up here and not earlier. A failed open
    // is caught by the same test, since the stream keeps its error state.
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
        return false;
    }
    std::printf("wrote %s (%zu bytes)\n", path.string().c_str(), bytes.size());
    return true;
}

// Gives 44 bytes of headers followed by the samples, so 3 seconds make 529200 + 44 bytes.
Bytes MakeWav(const std::vector<std::int16_t>& pcm) {
    Bytes b;
    const std::size_t riff = BeginChunk(b, "RIFF", "WAVE");
    const std::size_t fmt = BeginChunk(b, "fmt ");
    PutWaveFormat(b);
    EndChunk(b, fmt);
    const std::size_t data = BeginChunk(b, "data");
    for (std::int16_t s : pcm)
        Put16(b, static_cast<std::uint16_t>(s));
    EndChunk(b, data);
    EndChunk(b, riff);
    return b;
}

// Writes the headers first, with counts taken from the arguments, then for each frame its picture
// and the sound of the same moment, and last the index gathered on the way. A frame must hold
// kWidth * kHeight * 3 bytes, as MakeFrame gives them.
Bytes MakeAvi(const std::vector<Bytes>& frames, const std::vector<std::int16_t>& pcm) {
    // Bitmap rows are padded to a multiple of 4 bytes. 320 pixels take 960 and need no padding;
    // 321 would take 963, rounded up to 964.
    const std::uint32_t stride = (kWidth * 3 + 3) & ~3u;
    const std::uint32_t frameBytes = stride * kHeight;
    const std::uint32_t count = static_cast<std::uint32_t>(frames.size());
    const std::uint32_t blockAlign = kChannels * 2;
    const std::uint32_t soundBlocks = static_cast<std::uint32_t>(pcm.size() / kChannels);
    Bytes b;
    const std::size_t riff = BeginChunk(b, "RIFF", "AVI ");
    const std::size_t hdrl = BeginChunk(b, "LIST", "hdrl");
    const std::size_t avih = BeginChunk(b, "avih");
    // Microseconds per frame, truncated to 66666; the video stream header carries the exact rate
    // as 15 / 1.
    Put32(b, 1000000 / kFps);
    Put32(b, frameBytes * kFps + kSampleRate * blockAlign);
    Put32(b, 0);
    Put32(b, 0x10); // has an index
    Put32(b, count);
    Put32(b, 0);
    Put32(b, 2);
    Put32(b, frameBytes);
    Put32(b, kWidth);
    Put32(b, kHeight);
    for (int i = 0; i < 4; ++i)
        Put32(b, 0);
    EndChunk(b, avih);

    // rate / scale gives units per second: 15 / 1 frames for the picture and 176400 / 4 = 44100
    // blocks for the sound. length counts in the same units. A sampleSize of 0 means that each
    // chunk is one picture.
    auto streamHeader = [&](const char* type, const char* handler, std::uint32_t scale,
                            std::uint32_t rate, std::uint32_t length, std::uint32_t buffer,
                            std::uint32_t sampleSize, bool video) {
        const std::size_t strh = BeginChunk(b, "strh");
        PutId(b, type);
        PutId(b, handler);
        Put32(b, 0);
        Put16(b, 0);
        Put16(b, 0);
        Put32(b, 0);
        Put32(b, scale);
        Put32(b, rate);
        Put32(b, 0);
        Put32(b, length);
        Put32(b, buffer);
        Put32(b, 0xFFFFFFFFu);
        Put32(b, sampleSize);
        Put16(b, 0);
        Put16(b, 0);
        Put16(b, video ? kWidth : 0);
        Put16(b, video ? kHeight : 0);
        EndChunk(b, strh);
    };
    const std::size_t vstrl = BeginChunk(b, "LIST", "strl");
    streamHeader("vids", "DIB ", 1, kFps, count, frameBytes, 0, true);
    const std::size_t vstrf = BeginChunk(b, "strf");
    Put32(b, 40);
    Put32(b, kWidth);
    // A positive height declares the rows bottom-up, which the loop that writes the pixels has to
    // match.
    Put32(b, kHeight);
    Put16(b, 1);
    Put16(b, 24);
    Put32(b, 0);
    Put32(b, frameBytes);
    for (int i = 0; i < 4; ++i)
        Put32(b, 0);
    EndChunk(b, vstrf);
    EndChunk(b, vstrl);
    const std::size_t astrl = BeginChunk(b, "LIST", "strl");
    streamHeader("auds", "\0\0\0\0", blockAlign, kSampleRate * blockAlign, soundBlocks,
                 kSampleRate * blockAlign / kFps + blockAlign, blockAlign, false);
    const std::size_t astrf = BeginChunk(b, "strf");
    PutWaveFormat(b);
    EndChunk(b, astrf);
    EndChunk(b, astrl);
    EndChunk(b, hdrl);

    struct Entry {
        const char* id;
        std::uint32_t offset, size;
    };
    std::vector<Entry> index;
    const std::size_t movi = BeginChunk(b, "LIST", "movi");
    const std::size_t moviType = movi + 4; // offsets count from the 'movi' type word
    const std::uint32_t blocksPerFrame = kSampleRate / kFps;
    for (std::uint32_t n = 0; n < count; ++n) {
        const std::size_t dc = BeginChunk(b, "00db");
        // dc is where the size field lies, so dc - 4 is the start of the chunk. The first picture
        // gets offset 4, right behind the type word.
        index.push_back({"00db", static_cast<std::uint32_t>(dc - 4 - moviType), frameBytes});
        // Goes from the bottom row up and swaps red and blue, because the frames are top-down RGB
        // and the bitmap is bottom-up BGR.
        for (int y = kHeight - 1; y >= 0; --y) {
            const std::uint8_t* row = &frames[n][static_cast<std::size_t>(y) * kWidth * 3];
            for (int x = 0; x < kWidth; ++x) {
                b.push_back(row[3 * x + 2]);
                b.push_back(row[3 * x + 1]);
                b.push_back(row[3 * x]);
            }
            for (std::uint32_t pad = kWidth * 3; pad < stride; ++pad)
                b.push_back(0);
        }
        EndChunk(b, dc);
        const std::uint32_t first = n * blocksPerFrame;
        // The last frame takes all the sound that is left. The minimum keeps short sound from
        // being read past its end, and a frame with no sound left gets neither a chunk nor an
        // index entry.
        const std::uint32_t last =
            n + 1 == count ? soundBlocks : std::min(soundBlocks, first + blocksPerFrame);
        if (last > first) {
            const std::size_t wb = BeginChunk(b, "01wb");
            index.push_back({"01wb", static_cast<std::uint32_t>(wb - 4 - moviType),
                             (last - first) * blockAlign});
            for (std::uint32_t i = first * kChannels; i < last * kChannels; ++i)
                Put16(b, static_cast<std::uint16_t>(pcm[i]));
            EndChunk(b, wb);
        }
    }
    EndChunk(b, movi);
    const std::size_t idx1 = BeginChunk(b, "idx1");
    for (const auto& e : index) {
        PutId(b, e.id);
        Put32(b, 0x10); // key frame
        Put32(b, e.offset);
        Put32(b, e.size);
    }
    EndChunk(b, idx1);
    EndChunk(b, riff);
    return b;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output directory> [seconds] [mixed]\n",
                     argc ? argv[0] : "tovix_samples");
        return 2;
    }
    // atoi gives 0 for text that is no number, and the maximum raises that and negative values to
    // 1, so there are at least 15 frames.
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir / "frames", ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s\n", (dir / "frames").string().c_str());
        return 1;
    }
    const bool mixed = argc > 3 && std::string(argv[3]) == "mixed";
    std::vector<Bytes> frames;
    for (int n = 0; n < seconds * kFps; ++n)
        frames.push_back(
            mixed ? camera_frames::MixedFootageFrame(kWidth, kHeight, static_cast<unsigned>(n))
                  : MakeFrame(n));
    const auto pcm = MakeSound(seconds);
    bool ok = true;
    // The first failure ends the loop and, through ok, skips the AVI and the WAV too; frames
    // already written stay on disk.
    for (std::size_t n = 0; n < frames.size() && ok; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "clip%04zu.rgb", n);
        std::ofstream out(dir / "frames" / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(frames[n].data()),
                  static_cast<std::streamsize>(frames[n].size()));
        out.close();
        ok = static_cast<bool>(out);
    }
    if (ok)
        std::printf("wrote %zu frames %dx%d in %s\n", frames.size(), kWidth, kHeight,
                    (dir / "frames").string().c_str());
    ok = ok && WriteFile(dir / "movie.avi", MakeAvi(frames, pcm));
    ok = ok && WriteFile(dir / "tone.wav", MakeWav(pcm));
    return ok ? 0 : 1;
}
