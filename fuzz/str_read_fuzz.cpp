// The STR reader over arbitrary bytes: the scan, the index look-ups, raw frame reads,
// decodes and the file-order walk must end, stay inside what was read and never
// allocate beyond what the file can hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "media/str_format.h"
#include "media/str_stream.h"
#include "platform/warning.h"

namespace {
const std::string& ScratchPath() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/str_read_fuzz." +
               std::to_string(::getpid());
    }();
    return path;
}

void Check(bool ok) {
    if (!ok)
        std::abort();
}

int Quiet(const char*) {
    return 0;
}

// Frames beyond this are only read raw: decoding large garbage frames is the
// decoder's own fuzz target, not this one's, and a sanitized decode of a big frame
// takes most of a second.
constexpr std::uint64_t kMaxDecodedPixels = 128 * 128;
constexpr std::uint32_t kMaxFramesVisited = 64;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SetWarningHandler(Quiet);
    {
        std::ofstream out(ScratchPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        CStrStream s(ScratchPath(), MMIO_ALLOCBUF, false, std::make_unique<CStrVideoHeader>());
        if (!s.IsBad()) {
            // A torn last sector still counts when its header is whole.
            const std::uint64_t sector = s.Is2336Form() ? kStrRawSectorBytes : kStrSectorBytes;
            Check(s.GetFrameCount() <= (size + sector - 1) / sector);
            const bool decode = std::uint64_t{s.GetWidth()} * s.GetHeight() <= kMaxDecodedPixels;
            CDynArray bits, rgb;
            const std::uint32_t frames = s.GetFrameCount();
            for (std::uint32_t i = 0; i < frames && i < kMaxFramesVisited; ++i) {
                const auto n = static_cast<std::int32_t>(i);
                const std::uint32_t bytes = s.ReadRawFrame(bits, n);
                Check(bytes <= size && bytes <= bits.Capacity());
                if (decode) {
                    s.GetFrame(rgb, n);
                    s.GetFrameDib(rgb, n);
                }
            }
            CDynArray sound;
            std::uint32_t records = 0;
            for (std::uint32_t i = 0; i < kMaxFramesVisited; ++i) {
                const std::uint32_t bytes = s.ReadNextFrame(bits, sound, records);
                Check(bytes <= size && std::uint64_t{records} * kStrRawSectorBytes <= size);
                if (bytes == 0 && records == 0)
                    break;
            }
        }
    }
    std::remove(ScratchPath().c_str());
    ResetWarningHandler();
    return 0;
}
