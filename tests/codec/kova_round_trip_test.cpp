#include "codec/kova_codec.h"
#include "codec/kova_tables.h"
#include "platform/warning.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <new>
#include <tuple>
#include <vector>

#include "kova_test_support.h"

// Counts the allocations of the whole test program, so that a test can tell whether a
// stretch of code allocated anything. Every plain form is replaced, so that each block
// is freed the way it was allocated.
namespace {
std::atomic<std::size_t> g_allocations{0}; // encoders allocate on threads of their own too
void* Counted(std::size_t n) {
    ++g_allocations;
    return std::malloc(n ? n : 1);
}
} // namespace
// Kept out of line: inlined into its callers, the compiler would take the frees below
// for a mismatch with the operators they replace.
__attribute__((noinline)) void* operator new(std::size_t n) {
    if (void* p = Counted(n))
        return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new[](std::size_t n) {
    if (void* p = Counted(n))
        return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return Counted(n);
}
__attribute__((noinline)) void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return Counted(n);
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

int Quiet(const char*) {
    return 1;
}

class KovaRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        SetWarningHandler(Quiet);
        KovaSetDefaultTables();
    }
    void TearDown() override { ResetWarningHandler(); }

    // Encodes and decodes one frame; returns the encoded size, fills the decoded frame.
    static std::uint32_t RoundTrip(const std::vector<std::uint8_t>& frame, int w, int h,
                                   std::uint8_t version, std::uint32_t budget, std::uint16_t& scale,
                                   std::vector<std::uint8_t>& decoded,
                                   std::vector<std::uint32_t>* stream = nullptr) {
        CKovaCodec encoder(kKovaInputRgb24, static_cast<std::uint16_t>(w),
                           static_cast<std::uint16_t>(h), version);
        std::uint32_t* out = nullptr;
        const std::uint32_t bytes =
            encoder.EncodeFrame(frame.data(), &out, budget, kKovaMinFillRatio, scale, &scale);
        if (bytes == 0)
            return 0;
        std::vector<std::uint32_t> copy(out, out + bytes / 4);
        if (stream)
            *stream = copy;
        CKovaCodec decoder;
        decoder.SetSize(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h));
        decoded.assign(frame.size(), 0);
        EXPECT_EQ(decoder.DecodeFrame(copy.data(), bytes, decoded.data()), 1u);
        return bytes;
    }
};

TEST_F(KovaRoundTrip, StructuredFramesFitTheirBudgetAndImproveWithIt) {
    const int w = 160, h = 120;
    const auto frame = kova_test::NaturalFrame(w, h, 7);
    for (std::uint8_t version : {2, 3}) {
        double lastPsnr = 0;
        for (std::uint32_t budget : {1500u, 3000u, 6000u, 12000u}) {
            std::uint16_t scale = 0;
            std::vector<std::uint8_t> decoded;
            const std::uint32_t bytes = RoundTrip(frame, w, h, version, budget, scale, decoded);
            ASSERT_GT(bytes, 0u);
            EXPECT_LE(bytes, budget);
            EXPECT_EQ(bytes % 4, 0u);
            const double psnr = kova_test::Psnr(frame, decoded);
            EXPECT_GT(psnr, lastPsnr) << "version " << int(version) << " budget " << budget;
            lastPsnr = psnr;
        }
        EXPECT_GT(lastPsnr, 28.0);
    }
}

TEST_F(KovaRoundTrip, OddSizesDecodeWithinTheFrame) {
    // Narrow, short and non-multiple-of-16 frames: every edge rule at once.
    for (auto [w, h] : {std::pair{1, 1}, {7, 5}, {40, 20}, {33, 17}}) {
        const auto frame = kova_test::NaturalFrame(w, h, 3, 0);
        std::uint16_t scale = 1;
        std::vector<std::uint8_t> decoded;
        ASSERT_GT(RoundTrip(frame, w, h, 3, 0, scale, decoded), 0u);
        EXPECT_GT(kova_test::Psnr(frame, decoded), 25.0) << w << "x" << h;
    }
}

TEST_F(KovaRoundTrip, NothingIsAllocatedPerFrame) {
    // One thread, a frame large enough to be split among four, and frames encoded ahead
    // on four: from the scale each frame starts from, and from the finest scale, where
    // the searches ahead run out of steps before their frames fit and are then searched
    // again from the right start.
    constexpr std::uint16_t kRight = 0;
    struct Case {
        int w, h;
        unsigned threads;
        bool ahead;
        std::uint16_t announced; // kRight: the scale the frame starts from
    };
    for (const Case& c : {Case{96, 64, 1, false, kRight}, Case{320, 96, 4, false, kRight},
                          Case{96, 64, 4, true, kRight}, Case{96, 64, 4, true, 1}}) {
        const auto [w, h, threads, ahead, announced] = c;
        std::vector<std::vector<std::uint8_t>> frames;
        for (unsigned i = 0; i < 4; ++i)
            frames.push_back(kova_test::NaturalFrame(w, h, i));
        CKovaCodec encoder(kKovaInputRgb24, static_cast<std::uint16_t>(w),
                           static_cast<std::uint16_t>(h), 3);
        encoder.SetThreads(threads);
        CKovaCodec decoder;
        decoder.SetSize(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h));
        std::vector<std::uint8_t> rgb(frames[0].size());
        std::vector<std::uint32_t> work(static_cast<std::size_t>(w) * h); // larger than any frame
        std::uint16_t scale = 0;
        const std::uint32_t budget = static_cast<std::uint32_t>(w * h / 4);
        std::uint64_t number = 0;
        std::vector<KovaUpcomingFrame> next(encoder.FramesAhead());
        auto codeOne = [&](const std::vector<std::uint8_t>& frame) {
            if (c.ahead) {
                const auto at = static_cast<std::size_t>(&frame - frames.data());
                for (std::size_t k = 0; k < next.size(); ++k)
                    next[k] = {frames[(at + 1 + k) % frames.size()].data(), budget};
                encoder.AnnounceFrames(number++, c.announced == kRight ? scale : c.announced,
                                       kKovaMinFillRatio, next);
            }
            std::uint32_t* out = nullptr;
            const std::uint32_t bytes =
                encoder.EncodeFrame(frame.data(), &out, budget, kKovaMinFillRatio, scale, &scale);
            std::memcpy(work.data(), out, bytes);
            return decoder.DecodeFrame(work.data(), bytes, rgb.data());
        };
        ASSERT_EQ(codeOne(frames[0]), 1u);
        const std::size_t before = g_allocations;
        for (int round = 0; round < 3; ++round)
            for (const auto& f : frames)
                codeOne(f);
        EXPECT_EQ(g_allocations, before)
            << w << "x" << h << (ahead ? " ahead" : "") << (announced ? " from afar" : "");
    }
}

// Guards the exact output while the coder is optimised: a checksum over the streams
// and decoded pixels of a few hundred frames of both versions at several budgets.
TEST_F(KovaRoundTrip, GoldenChecksum) {
    std::uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        for (std::size_t i = 0; i < n; ++i)
            hash = (hash ^ b[i]) * 1099511628211ull;
    };
    const int w = 48, h = 32;
    std::uint16_t scale[2] = {0, 0};
    for (unsigned i = 0; i < 300; ++i) {
        const auto frame = kova_test::NaturalFrame(w, h, i, 4.0 + i % 30);
        const std::uint8_t version = static_cast<std::uint8_t>(2 + i % 2);
        const std::uint32_t budget = 200 + 40 * (i % 25);
        std::vector<std::uint8_t> decoded;
        std::vector<std::uint32_t> stream;
        const std::uint32_t bytes =
            RoundTrip(frame, w, h, version, budget, scale[i % 2], decoded, &stream);
        mix(&bytes, sizeof bytes);
        mix(&scale[i % 2], sizeof scale[0]);
        mix(stream.data(), stream.size() * 4);
        mix(decoded.data(), decoded.size());
    }
    EXPECT_EQ(hash, 4191508214876195313ull);
}

} // namespace
