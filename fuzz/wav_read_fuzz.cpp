// Opens the input as a wave file and reads all of its sound.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "media/wav_reader.h"
#include "platform/warning.h"

namespace {
int Quiet(const char*) {
    return 1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("wav_read_fuzz_" + std::to_string(::getpid()) + ".wav"))
                                 .string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    SetWarningHandler(Quiet);
    {
        CWavReader wav(path.c_str(), MMIO_ALLOCBUF);
        if (!wav.IsBad()) {
            CDynArray buffer;
            std::uint32_t bytes = 0;
            std::uint64_t total = 0;
            while (wav.ReadAudio(buffer, bytes))
                total += bytes;
            // The sound never runs past the data chunk or the file.
            if (total != wav.GetAudioBytesRead() || total > wav.GetAudioBytes() || total > size)
                __builtin_trap();
        }
    }
    ResetWarningHandler();
    std::filesystem::remove(path);
    return 0;
}
