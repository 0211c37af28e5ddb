// RIFF chunk navigation of the buffered file layer over arbitrary bytes: descending
// and ascending must end, stay inside the file and never read out of bounds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/mmio.h"

namespace {
// The path is built once per process. The process id in it keeps fuzzers running side by side from
// overwriting each other's file, and an unset or empty TMPDIR falls back to /tmp.
const std::string& ScratchPath() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/riff_chunks_fuzz." +
               std::to_string(::getpid());
    }();
    return path;
}

// Aborts in every build, where an assert would vanish under NDEBUG.
void Check(bool ok) {
    if (!ok)
        std::abort();
}

// Walks the chunks inside parent (or the whole file), one level deep into lists.
void Walk(HMMIO h, const MMCKINFO* parent, int depth, std::int64_t fileSize) {
    for (int i = 0; i < 64; ++i) {
        MMCKINFO ck;
        if (mmioDescend(h, &ck, parent, 0) != MMSYSERR_NOERROR)
            return;
        Check(static_cast<std::int64_t>(ck.dwDataOffset) <= fileSize);
        std::uint8_t data[64];
        // A chunk shorter than the buffer is read only to its own size: 10 bytes ask for 10, 5000
        // ask for 64.
        const std::int64_t want = ck.cksize < sizeof data ? ck.cksize : sizeof data;
        const std::int64_t got = mmioRead(h, data, want);
        Check(got >= -1 && got <= want);
        // Depth runs from 0 to 2, so with 64 chunks a level the walk is bounded by 64 + 64² + 64³
        // visits even if chunk sizes lead in circles.
        if (depth < 2 && (ck.ckid == mmioFOURCC('R', 'I', 'F', 'F') ||
                          ck.ckid == mmioFOURCC('L', 'I', 'S', 'T')))
            Walk(h, &ck, depth + 1, fileSize);
        // Ascending goes by ck, not by the current position, so it does not matter where the
        // nested walk stopped.
        if (mmioAscend(h, &ck, 0) != MMSYSERR_NOERROR)
            return;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(ScratchPath().c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    HMMIO h = mmioOpen(ScratchPath(), MMIO_READ | MMIO_ALLOCBUF);
    if (!h)
        return 0;
    MMCKINFO riff;
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR) {
        for (const char* id : {"fmt ", "data"}) {
            MMCKINFO ck;
            ck.ckid = mmioFOURCC(id[0], id[1], id[2], id[3]);
            // The 4 bytes skipped are the form type. Restarting at the first subchunk lets "data"
            // be found even when it precedes "fmt ".
            mmioSeek(h, static_cast<std::int64_t>(riff.dwDataOffset) + 4, SEEK_FROM_START);
            if (mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR) {
                std::uint8_t head[16];
                mmioRead(h, head, sizeof head);
                mmioAscend(h, &ck, 0);
            }
        }
    }
    // The searches above moved the position; the walk has to begin at the first chunk.
    mmioSeek(h, 0, SEEK_FROM_START);
    Walk(h, nullptr, 0, static_cast<std::int64_t>(size));
    mmioClose(h);
    std::remove(ScratchPath().c_str());
    return 0;
}
