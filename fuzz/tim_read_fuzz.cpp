// Opens the input as a one-file TIM sequence and decodes its frame both ways.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "media/tim_seq.h"
#include "platform/warning.h"

namespace {
int Quiet(const char*) {
    return 1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Made on the first input only; each later input overwrites the same frame.tim. The process id
    // separates fuzzers that run in parallel.
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("tim_read_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    const std::string path = (dir / "frame.tim").string();
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // CTimSeq opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    SetWarningHandler(Quiet);
    {
        // The inner scope destroys the reader before the handler is reset and the file removed.
        CTimSeq tim(path.c_str(), "r");
        if (!tim.IsBad()) {
            CDynArray frame;
            std::uint32_t bytes = 0;
            // A failed read is a fair result; only success with more bytes than the buffer holds
            // is trapped.
            if (tim.ReadTimFile(0, frame, &bytes) && bytes > frame.Capacity())
                __builtin_trap();
            tim.GetFrameDib(frame, 0);
        }
    }
    ResetWarningHandler();
    std::filesystem::remove(path);
    return 0;
}
