// Numbered frame sequences over arbitrary bytes: the input becomes one to three frame
// files (a short or empty middle frame included) of an RGB, UYVY or TIM sequence,
// which is opened on its first file and read frame by frame, in both layouts.
//
// Byte 0 chooses the format, bytes 1 and 2 the frame size of the raw formats (1 to
// 64 pixels each way), byte 3 the number of files; the rest is cut into that many
// files of about equal length.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "media/rgb_seq.h"
#include "media/tim_seq.h"
#include "media/yuv_seq.h"
#include "platform/warning.h"

namespace {
constexpr int kMaxFiles = 3;
constexpr std::size_t kHeadBytes = 4;

int Quiet(const char*) {
    return 1;
}

const std::filesystem::path& ScratchDir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("frame_seq_read_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

std::unique_ptr<CMovVideo> OpenSequence(std::uint8_t format, const std::string& first,
                                        std::uint16_t width, std::uint16_t height) {
    switch (format % 3) {
    case 0:
        return std::make_unique<CRgbSeq>(first, width, height, "r");
    case 1:
        return std::make_unique<CYuvSeq>(first, width, height, "r");
    default:
        return std::make_unique<CTimSeq>(first.c_str(), "r");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeadBytes)
        return 0;
    const char* extensions[] = {"rgb", "yuv", "tim"};
    const std::uint8_t format = data[0] % 3;
    const auto width = static_cast<std::uint16_t>(data[1] % 64 + 1);
    const auto height = static_cast<std::uint16_t>(data[2] % 64 + 1);
    const int files = data[3] % kMaxFiles + 1;
    const std::uint8_t* body = data + kHeadBytes;
    const std::size_t bodySize = size - kHeadBytes;

    const auto path = [](int i, const char* extension) {
        return (ScratchDir() / ("f" + std::to_string(i + 1) + "." + extension)).string();
    };
    // No file of an earlier input may lengthen this one's sequence.
    std::error_code ec;
    for (int i = 0; i < kMaxFiles; ++i)
        for (const char* extension : extensions)
            std::filesystem::remove(path(i, extension), ec);
    for (int i = 0; i < files; ++i) {
        const std::size_t from = bodySize * i / files, to = bodySize * (i + 1) / files;
        std::ofstream(path(i, extensions[format]), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(body + from),
                   static_cast<std::streamsize>(to - from));
    }

    SetWarningHandler(Quiet);
    {
        const std::unique_ptr<CMovVideo> seq =
            OpenSequence(format, path(0, extensions[format]), width, height);
        if (!seq->IsBad()) {
            CDynArray frame;
            // One frame past the end shows that a missing file is no frame.
            const std::uint32_t frames = std::min<std::uint32_t>(seq->GetFrameCount(), 8) + 1;
            for (std::uint32_t i = 0; i < frames; ++i) {
                const auto n = static_cast<std::int32_t>(i);
                seq->GetFrame(frame, n);
                seq->GetFrameDib(frame, n);
            }
        }
    }
    ResetWarningHandler();
    for (int i = 0; i < files; ++i)
        std::filesystem::remove(path(i, extensions[format]), ec);
    return 0;
}
