// Opens the input as an AVI file and reads every frame, in both layouts, and all of
// its sound.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "media/avi_file.h"
#include "platform/warning.h"

namespace {
int Quiet(const char*) {
    return 1;
}

const std::string& InputPath() {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("avi_read_fuzz_" + std::to_string(::getpid()) + ".avi"))
                                        .string();
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SetWarningHandler(Quiet);
    const std::string& path = InputPath();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        const bool written = std::fwrite(data, 1, size, f) == size;
        if (std::fclose(f) != 0 || !written)
            return 0;
    } else {
        return 0;
    }
    {
        CAviFile avi(path, "r");
        if (!avi.IsBad()) {
            CDynArray frame;
            // Past the last frame the index is clamped; a few frames more prove that.
            const std::uint32_t frames = avi.GetFrameCount() < 64 ? avi.GetFrameCount() + 2 : 64;
            for (std::uint32_t i = 0; i < frames; ++i) {
                avi.GetFrame(frame, static_cast<std::int32_t>(i));
                avi.GetFrameDib(frame, static_cast<std::int32_t>(i));
            }
            std::uint32_t bytes = 0;
            for (int block = 0; avi.HasAudio() && block < 4096 && avi.ReadAudio(frame, bytes);
                 ++block) {
            }
        }
    }
    std::remove(path.c_str());
    return 0;
}
