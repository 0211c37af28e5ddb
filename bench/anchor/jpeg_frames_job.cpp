// The anchor of a whole job: libjpeg-turbo coding a numbered sequence of raw RGB24
// frame files as a one-thread tovix job codes them, from the files and into files,
// so that a whole `tovix -s` run can be timed against it like with like. Each frame
// file is read with one call into a reused buffer and coded at a fixed quality (the
// one whose mean size is nearest KOVA's: bench/whole_job_vs_jpeg.sh takes it from the
// frames-file bench). The frames go one after another into a single file, as into an
// STR stream, or each into a file of its own, as BS frames do.
//
//   tovix_jpeg_job FIRST.rgb WIDTH HEIGHT QUALITY OUT [each]
//
// With "each", OUT names the first output file of a numbered sequence (out/j0000.jpg).
#include "media/sequence_name.h"
#include "platform/cache_line_allocator.h"
#include "platform/descriptor_io.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <turbojpeg.h>
#include <unistd.h>
#include <vector>

namespace {

// Frames are read into a buffer that starts on a cache line, as tovix's are: the kernel
// copies file data several times slower into one a few bytes into a page, where large
// heap blocks start.
using FrameBuffer = std::vector<unsigned char, CacheLineAllocator<unsigned char>>;

bool ReadWhole(const std::string& name, FrameBuffer& into) {
    const UniqueFd fd(open(name.c_str(), O_RDONLY | O_CLOEXEC));
    const auto size = static_cast<std::int64_t>(into.size());
    return fd && PreadAll(fd.Get(), into.data(), size, 0) == size;
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "tovix_jpeg_job: %s\n", what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6 || argc > 7 || (argc == 7 && std::strcmp(argv[6], "each") != 0))
        return Fail("usage: tovix_jpeg_job FIRST.rgb WIDTH HEIGHT QUALITY OUT [each]");
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const int quality = std::atoi(argv[4]);
    const bool each = argc == 7;
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || quality < 1 || quality > 100)
        return Fail("bad size or quality");

    std::string prefix, extension, pattern, outPrefix, outExtension, outPattern;
    std::int32_t first = 0, outFirst = 0;
    std::uint32_t count = 0, unused = 0;
    ResolveSequence(argv[1], prefix, extension, first, count, pattern, true);
    if (count == 0)
        return Fail(std::string("no frame file ") + argv[1]);
    ResolveSequence(argv[5], outPrefix, outExtension, outFirst, unused, outPattern, false);

    FrameBuffer frame(std::size_t(width) * std::size_t(height) * 3);
    tjhandle jpeg = tjInitCompress();
    std::vector<unsigned char> coded(tjBufSize(width, height, TJSAMP_420));
    int stream = -1;
    std::int64_t streamBytes = 0;
    if (!each) {
        stream = open(argv[5], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (stream < 0)
            return Fail(std::string("cannot create ") + argv[5]);
    }
    std::string name;
    for (std::uint32_t i = 0; i < count; ++i) {
        SequenceName(name, pattern, long{first} + i);
        if (!ReadWhole(name, frame))
            return Fail("cannot read " + name);
        unsigned char* out = coded.data();
        unsigned long size = coded.size();
        if (tjCompress2(jpeg, frame.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420,
                        quality, TJFLAG_NOREALLOC) != 0)
            return Fail("cannot code " + name);
        const auto bytes = static_cast<std::int64_t>(size);
        if (each) {
            SequenceName(name, outPattern, long{outFirst} + i);
            const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            const bool written = fd >= 0 && PwriteAll(fd, coded.data(), bytes, 0) == bytes;
            if ((fd >= 0 && close(fd) != 0) || !written)
                return Fail("cannot write " + name);
        } else if (PwriteAll(stream, coded.data(), bytes, streamBytes) != bytes) {
            return Fail(std::string("cannot write ") + argv[5]);
        } else {
            streamBytes += bytes;
        }
    }
    tjDestroy(jpeg);
    if (stream >= 0 && close(stream) != 0)
        return Fail(std::string("cannot close ") + argv[5]);
    return 0;
}
