// Replay driver for fuzz targets in builds without libFuzzer: runs every file of the
// kept corpus, then a fixed number of deterministic mutations of them, so a CTest
// run under the sanitizers exercises the reader on hostile input every time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The state must start nonzero, since shifting and XORing zero gives zero for good. Equal seeds
// give equal sequences, which makes a run over the same corpus repeatable.
struct XorShift {
    std::uint64_t s;
    std::uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    // The result lies in 0 to n - 1; n = 0 gives 0 without advancing the state.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
};

std::vector<std::uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes one to eight edits in place, each on the result of the one before. An edit that needs more
// bytes than there are does nothing but still counts.
void mutate(std::vector<std::uint8_t>& d, XorShift& rng) {
    const int edits = 1 + static_cast<int>(rng.below(8));
    for (int e = 0; e < edits; ++e) {
        switch (rng.below(6)) {
        case 0: // flip a bit
            if (!d.empty())
                d[rng.below(d.size())] ^= static_cast<std::uint8_t>(1u << rng.below(8));
            break;
        case 1: // set a byte to an interesting value
            if (!d.empty()) {
                static const std::uint8_t v[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0xFE};
                d[rng.below(d.size())] = v[rng.below(sizeof v)];
            }
            break;
        case 2: // truncate
            // The + 1 lets the full length come up: 5 bytes may become 0 to 5, so this never grows
            // the input.
            d.resize(rng.below(d.size() + 1));
            break;
        case 3: // insert random bytes
        {
            const std::size_t at = rng.below(d.size() + 1);
            const std::size_t n = 1 + rng.below(16);
            std::vector<std::uint8_t> ins(n);
            for (auto& b : ins)
                b = static_cast<std::uint8_t>(rng.next());
            d.insert(d.begin() + static_cast<std::ptrdiff_t>(at), ins.begin(), ins.end());
            break;
        }
        case 4: // overwrite a 32-bit word with a large value
            if (d.size() >= 4) {
                // The last start leaves room for four bytes: with 10 bytes, below(7) gives at most
                // 6, and the word ends at index 9.
                const std::size_t at = rng.below(d.size() - 3);
                const std::uint32_t v = static_cast<std::uint32_t>(rng.next());
                for (int i = 0; i < 4; ++i)
                    d[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
            }
            break;
        default: // duplicate a slice
            if (!d.empty()) {
                const std::size_t at = rng.below(d.size());
                // The slice stops at the end of the data: at = 7 of 10 bytes allows 1 to 3.
                const std::size_t n = 1 + rng.below(std::min<std::size_t>(64, d.size() - at));
                // Copied out first, because a vector's insert may not take a range of its own
                // elements.
                std::vector<std::uint8_t> copy(d.begin() + static_cast<std::ptrdiff_t>(at),
                                               d.begin() + static_cast<std::ptrdiff_t>(at + n));
                d.insert(d.begin() + static_cast<std::ptrdiff_t>(rng.below(d.size() + 1)),
                         copy.begin(), copy.end());
            }
            break;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s corpus_dir [mutations]\n", argc > 0 ? argv[0] : "fuzz");
        return 2;
    }
    // Text that is not a number reads as 0, and then only the corpus itself is replayed.
    const long mutations = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 10000;
    std::vector<std::vector<std::uint8_t>> corpus;
    std::error_code ec;
    if (std::filesystem::is_directory(argv[1], ec)) {
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(argv[1]))
            if (e.is_regular_file())
                files.push_back(e.path());
        // Directory order is unspecified; sorting ties each index to the same file, so the same
        // draws pick the same inputs.
        std::sort(files.begin(), files.end());
        for (const auto& f : files)
            corpus.push_back(readFile(f));
    }
    // One empty input stands in for an empty corpus, so below() has an entry to choose and the
    // target runs at least once.
    if (corpus.empty())
        corpus.emplace_back();
    for (const auto& c : corpus)
        LLVMFuzzerTestOneInput(c.data(), c.size());
    XorShift rng{0x9E3779B97F4A7C15ull};
    for (long i = 0; i < mutations; ++i) {
        // Mutates a copy, so edits do not pile up in the corpus from one round to the next.
        auto d = corpus[rng.below(corpus.size())];
        mutate(d, rng);
        LLVMFuzzerTestOneInput(d.data(), d.size());
    }
    std::printf("replayed %zu corpus inputs and %ld mutations\n", corpus.size(), mutations);
    return 0;
}
