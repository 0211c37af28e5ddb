#pragma once
// Hand-made STR sectors and test pictures for the STR and BS tests. The sectors are
// built byte by byte here, apart from the stream classes, so that the readers are
// checked against the layout itself.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#include "codec/dyn_array.h"
#include "words/script_keywords.h"

using Bytes = std::vector<std::uint8_t>;

struct SectorFields {
    std::uint16_t secCount = 0;
    std::uint16_t nSectors = 1;
    std::uint32_t frameCount = 1;
    std::uint32_t frameSize = 0;
    std::uint16_t width = 16;
    std::uint16_t height = 16;
    std::uint32_t kovaCom = 0;
    std::uint32_t vlcHead = 0;
};

inline void PutLe(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline std::uint32_t GetLe(const Bytes& in, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint32_t>(in.at(at + i)) << (8 * i);
    return v;
}

inline Bytes StrHeaderBytes(const SectorFields& f) {
    Bytes h;
    PutLe(h, 0x0160, 2);
    PutLe(h, 0x8001, 2);
    PutLe(h, f.secCount, 2);
    PutLe(h, f.nSectors, 2);
    PutLe(h, f.frameCount, 4);
    PutLe(h, f.frameSize, 4);
    PutLe(h, f.width, 2);
    PutLe(h, f.height, 2);
    PutLe(h, f.kovaCom, 4);
    PutLe(h, f.vlcHead, 4);
    PutLe(h, 0, 4);
    return h;
}

// Payload byte i of a sector: its frame, sector and position, so misplaced bytes show.
inline std::uint8_t PayloadByte(std::uint32_t frame, std::uint32_t sector, std::uint32_t i) {
    return static_cast<std::uint8_t>(frame * 37 + sector * 11 + i * 3);
}

inline Bytes StrPayload(const SectorFields& f) {
    Bytes p(2016);
    for (std::uint32_t i = 0; i < p.size(); ++i)
        p[i] = PayloadByte(f.frameCount, f.secCount, i);
    return p;
}

// A 2048-byte video sector.
inline Bytes StrSector(const SectorFields& f) {
    Bytes s = StrHeaderBytes(f);
    const Bytes p = StrPayload(f);
    s.insert(s.end(), p.begin(), p.end());
    return s;
}

// A 2336-byte video sector: subheader, header, payload, 280 tail bytes.
inline Bytes RawVideoSector(const SectorFields& f) {
    Bytes s = {0x00, 0x01, 0x48, 0x00, 0x00, 0x01, 0x48, 0x00};
    const Bytes body = StrSector(f);
    s.insert(s.end(), body.begin(), body.end());
    s.resize(2336, 0xFF);
    return s;
}

// A 2336-byte XA sound sector with a recognisable data fill.
inline Bytes SoundSector(std::uint8_t fill) {
    Bytes s = {0x00, 0x01, 0x64, 0x01, 0x00, 0x01, 0x64, 0x01};
    s.resize(2336, fill);
    return s;
}

inline Bytes EmptySector() {
    return Bytes(2336, 0);
}

// The sectors of one frame of size bytes in n sectors.
inline Bytes StrFrame(std::uint32_t frameCount, std::uint16_t n, std::uint32_t size) {
    Bytes out;
    for (std::uint16_t s = 0; s < n; ++s) {
        const Bytes sector = StrSector({s, n, frameCount, size});
        out.insert(out.end(), sector.begin(), sector.end());
    }
    return out;
}

inline void Append(Bytes& to, const Bytes& from) {
    to.insert(to.end(), from.begin(), from.end());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A packed RGB24 picture with structure: gradients, a bright square that moves with
// phase, and a dark stripe, so that the codec has edges and flat parts to code.
inline void FillTestPicture(CDynArray& rgb, int width, int height, int phase) {
    rgb.Grow(static_cast<std::uint32_t>(3 * width * height));
    std::uint8_t* p = rgb.Data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, p += 3) {
            const bool square = x >= 8 + phase * 4 && x < 24 + phase * 4 && y >= 8 && y < 24;
            const bool stripe = y % 16 < 3;
            p[0] = static_cast<std::uint8_t>(square ? 240 : stripe ? 20 : x * 255 / width);
            p[1] = static_cast<std::uint8_t>(square ? 230 : stripe ? 20 : y * 255 / height);
            p[2] = static_cast<std::uint8_t>(square ? 60 : 128);
        }
    }
}

inline double Psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    if (sum == 0)
        return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sum);
}

// Collects what the script word parsers it is handed to report.
class WordErrorCapture : public ScriptWordErrorReporter {
public:
    void ReportWordError(const char* text) override { m_seen.emplace_back(text); }
    const std::vector<std::string>& Texts() const { return m_seen; }

private:
    std::vector<std::string> m_seen;
};

// A decoded frame is near its own picture and clearly farther from the next one, so
// frames are neither lost in coding nor handed out in each other's place.
inline void ExpectDecodedPicture(const CDynArray& rgb, const std::vector<CDynArray>& pictures,
                                 std::size_t i, int width, int height) {
    const std::size_t n = 3u * width * height;
    const double own = Psnr(rgb.Data(), pictures[i].Data(), n);
    const double other = Psnr(rgb.Data(), pictures[(i + 1) % pictures.size()].Data(), n);
    EXPECT_GT(own, 24.0) << i;
    EXPECT_GT(own, other + 3.0) << i;
}
