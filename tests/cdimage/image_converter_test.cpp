/*
 * Checks that ConvertImage writes the chosen slice of the data sectors in an image and leaves out
 * lead-in, pregap and, on request, the system area. The helpers put an image into a temporary
 * file, run the conversion and read the output back into memory, so that results can be compared
 * byte for byte. The main test runs over a track with mixed sectors in each size and system area
 * setting. The others cover the end mark, an image with nothing but a system area, bad lengths and
 * a failing write.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "cdimage/image_converter.h"
#include "synthetic_image.h"

using namespace quillon_test;
using quillon::ConversionResult;
using quillon::ConversionStatus;

namespace {

// A unique_ptr calls this only for a pointer that is not null, so a file that failed to open is
// never passed to fclose.
struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, Closer>;

File FileWith(const Bytes& bytes) {
    File file(std::tmpfile());
    if (!bytes.empty()) {
        std::fwrite(bytes.data(), 1, bytes.size(), file.get());
    }
    // Writing left the position at the end, and the conversion has to read from the start.
    std::rewind(file.get());
    return file;
}

Bytes Contents(std::FILE* file) {
    // Going back to the start also allows the switch from writing to reading, which a C stream
    // permits only after a flush or a move of the position.
    std::rewind(file);
    Bytes bytes;
    // c is an int so that a data byte of 0xFF stays different from EOF.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
    return bytes;
}

struct Converted {
    ConversionResult result;
    Bytes output;
};

// Both files live until the return, so the output is read back before they are closed and the
// temporary files vanish.
Converted Convert(const Bytes& image, int sectorSize, bool keepSystemArea) {
    File input = FileWith(image);
    File output(std::tmpfile());
    const ConversionResult result =
        quillon::ConvertImage(input.get(), output.get(), sectorSize, keepSystemArea);
    return {result, Contents(output.get())};
}

// A lead-in sector, two pregap sectors, 20 data sectors from 00:02:00, a sector
// with a lead-in minute in the middle, and a data sector whose second is below 2.
struct TrackImage {
    std::vector<Bytes> sectors;
    std::vector<std::size_t> dataSectors; // indices of the sectors after the pregap
};

TrackImage MakeTrack() {
    TrackImage track;
    track.sectors.push_back(PlainSector({0xA0, 0x01, 0x00}, 0));
    track.sectors.push_back(PlainSector({0x00, 0x00, 0x00}, 1));
    // With 75 frames a second, 00:01:74 is the last address before 00:02:00 and so the closest one
    // that must still be dropped.
    track.sectors.push_back(PlainSector({0x00, 0x01, 0x74}, 2));
    for (std::uint8_t f = 0; f < 20; ++f) {
        track.dataSectors.push_back(track.sectors.size());
        track.sectors.push_back(PlainSector({0x00, 0x02, f}, 10u + f));
    }
    // Left out of dataSectors, so the expected output closes up over it and the conversion must go
    // on after it.
    track.sectors.push_back(PlainSector({0xA1, 0x05, 0x00}, 40));
    track.dataSectors.push_back(track.sectors.size());
    // At 01:00:00 the second is below 2 but the minute is not 0, so a test of the second alone
    // would wrongly take this for pregap.
    track.sectors.push_back(PlainSector({0x01, 0x00, 0x00}, 41));
    return track;
}

} // namespace

class ConvertImageSizes : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(ConvertImageSizes, WritesTheSliceOfEveryDataSector) {
    const auto [sectorSize, keepSystemArea] = GetParam();
    const TrackImage track = MakeTrack();
    // The system area is the first 16 data sectors, counted without the lead-in and pregap ones.
    // Of the 21 here, 5 remain.
    const std::size_t dropped = keepSystemArea ? 0 : 16;

    Bytes expected;
    for (std::size_t i = dropped; i < track.dataSectors.size(); ++i) {
        const Bytes slice = SliceOf(track.sectors[track.dataSectors[i]], sectorSize);
        expected.insert(expected.end(), slice.begin(), slice.end());
    }

    const Converted converted = Convert(ImageOf(track.sectors), sectorSize, keepSystemArea);
    EXPECT_EQ(converted.result.status, ConversionStatus::Done);
    EXPECT_EQ(converted.result.sectorsWritten, track.dataSectors.size() - dropped);
    EXPECT_EQ(converted.output.size(), expected.size());
    EXPECT_TRUE(converted.output == expected);
}

// Three sizes with both settings make six runs.
INSTANTIATE_TEST_SUITE_P(AllSizes, ConvertImageSizes,
                         ::testing::Combine(::testing::Values(2352, 2336, 2048),
                                            ::testing::Bool()));

TEST(ConvertImage, EndMarkStopsTheConversion) {
    std::vector<Bytes> sectors;
    for (std::uint8_t f = 0; f < 8; ++f) {
        sectors.push_back(PlainSector({0x00, 0x02, f}, f));
    }
    // Eight sectors go in but only the five before the mark may come out, 5 * 2048 = 10240 bytes.
    const Converted converted = Convert(ImageOf(sectors, 5), 2048, true);
    EXPECT_EQ(converted.result.status, ConversionStatus::Done);
    EXPECT_EQ(converted.result.sectorsWritten, 5u);
    EXPECT_EQ(converted.output.size(), 5u * 2048);
}

TEST(ConvertImage, SystemAreaAloneWritesNothing) {
    std::vector<Bytes> sectors;
    for (std::uint8_t f = 0; f < 16; ++f) {
        sectors.push_back(PlainSector({0x00, 0x02, f}, f));
    }
    const Converted dropped = Convert(ImageOf(sectors), 2336, false);
    EXPECT_EQ(dropped.result.status, ConversionStatus::Done);
    EXPECT_EQ(dropped.result.sectorsWritten, 0u);
    EXPECT_TRUE(dropped.output.empty());

    // The seventeenth sector is the first past the system area, so exactly one is written. This
    // pins the limit from both sides.
    sectors.push_back(PlainSector({0x00, 0x02, 16}, 16));
    EXPECT_EQ(Convert(ImageOf(sectors), 2336, false).result.sectorsWritten, 1u);
}

TEST(ConvertImage, LengthsOffTheRecordLayoutAreRefused) {
    const Bytes image = ImageOf({PlainSector({0x00, 0x02, 0x00}, 0)});
    // Covers an empty file, lengths up to one short of 512, and a good image one byte too long or
    // too short.
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{100}, std::size_t{511}, image.size() + 1, image.size() - 1}) {
        Bytes cut(length, 0);
        // Copies no more than the image has. For the longer length the last byte stays zero.
        std::copy_n(image.begin(), std::min(length, image.size()), cut.begin());
        const Converted converted = Convert(cut, 2336, true);
        EXPECT_EQ(converted.result.status, ConversionStatus::BadLength) << length;
        EXPECT_TRUE(converted.output.empty()) << length;
    }
    // 512 zero bytes are accepted, which puts the smallest good length directly above the refused
    // 511.
    EXPECT_EQ(Convert(Bytes(512, 0), 2336, true).result.status, ConversionStatus::Done);
}

TEST(ConvertImage, FailedWriteIsReported) {
    std::vector<Bytes> sectors(4, PlainSector({0x00, 0x02, 0x00}, 0));
    File input = FileWith(ImageOf(sectors));
    // This Linux device opens normally but fails writes as if the disk were full. As stdio
    // buffers, the error may show only at a flush, and the conversion must still report it.
    File full(std::fopen("/dev/full", "wb"));
    ASSERT_NE(full, nullptr);
    const ConversionResult result = quillon::ConvertImage(input.get(), full.get(), 2352, true);
    EXPECT_EQ(result.status, ConversionStatus::WriteFailed);
}
