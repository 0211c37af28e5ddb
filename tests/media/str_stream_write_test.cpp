/*
 * Checks how CStrStream writes a stream: cutting a frame into sectors with 2016 bytes of payload,
 * padding it to its minimum sector count, and setting budgets from a mode's sector pattern or from
 * a byte limit. Most tests hand ready bytes to WriteEncodedFrame and take the file apart again
 * with Sectors. Others go through WriteFrame, which encodes a picture first, and compare with the
 * reader or with a separate codec. A stream is set up by its constructor, opened by OpenForWrite
 * and has to be closed before its file is read. Failures, refused settings and their messages come
 * last.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "codec/kova_codec.h"
#include "codec/kova_tables.h"
#include "media/str_stream.h"
#include "media/str_test_files.h"
#include "media/temp_dir.h"
#include "media/warning_capture.h"
#include "platform/file_size_limit.h"

namespace {

// Settings of a writer: 15 fps, x2, one channel, with sound at 37.8 kHz stereo or
// without it (18.9 kHz mono), mode-controlled or held to a byte limit.
KovaWriterSettings WriterSettings(bool sound, bool modeControlled, std::uint32_t limit = 0,
                                  bool fixedSize = false, std::uint8_t version = 2) {
    KovaWriterSettings settings;
    // One flag sets all three, because the tests need only two kinds of mode: full sound or none.
    settings.stream.audio = settings.stream.is37_8kHz = settings.stream.stereo = sound;
    settings.modeControlled = modeControlled;
    settings.limit = limit;
    settings.fixedSize = fixedSize;
    settings.version = version;
    return settings;
}

// A writer from the settings: 15 fps, x2, one channel, no sound: pattern {10}.
std::unique_ptr<CStrStream> OpenWriter(const std::string& path, const KovaWriterSettings& settings,
                                       std::uint32_t width = 320, std::uint32_t height = 240) {
    auto s = std::make_unique<CStrStream>(path, settings, width, height, "w");
    // The result is not passed on, but a failed open also shows in IsBad(), which a test can ask
    // for afterwards.
    s->OpenForWrite();
    return s;
}

std::unique_ptr<CStrStream> ModeWriter(const std::string& path, std::uint32_t width = 320,
                                       std::uint32_t height = 240, std::uint8_t version = 2) {
    return OpenWriter(path, WriterSettings(false, true, 0, false, version), width, height);
}

std::unique_ptr<CStrStream> LimitWriter(const std::string& path, std::uint32_t limit,
                                        bool fixedSize) {
    // Sound is switched on here on purpose: without mode control the stream has to ignore it, as
    // BudgetsByLimit checks through HasAudio.
    return OpenWriter(path, WriterSettings(true, false, limit, fixedSize));
}

// The bytes repeat every 256, and 2016 is no multiple of 256, so neighbouring payloads differ: the
// first starts with 1, the second with 33. Swapped or repeated neighbours therefore show up in a
// comparison.
Bytes Frame(std::uint32_t size) {
    Bytes f(size);
    for (std::uint32_t i = 0; i < size; ++i)
        f[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return f;
}

struct WrittenSector {
    std::uint16_t secCount, nSectors;
    std::uint32_t frameCount, frameSize, widthHeight, kovaCom, vlcHead;
    Bytes payload;
};

// Splits a file of the 2048-byte form into its headers and payloads. Every header is also checked
// for the fields that are the same in all sectors, so each test that calls this covers them too.
std::vector<WrittenSector> Sectors(const Bytes& file) {
    std::vector<WrittenSector> out;
    // A rest shorter than a sector is left out without a word, so a test that cares about the
    // exact length must look at the file size itself.
    for (std::size_t at = 0; at + 2048 <= file.size(); at += 2048) {
        out.push_back({static_cast<std::uint16_t>(GetLe(file, at + 4, 2)),
                       static_cast<std::uint16_t>(GetLe(file, at + 6, 2)), GetLe(file, at + 8, 4),
                       GetLe(file, at + 12, 4), GetLe(file, at + 16, 4), GetLe(file, at + 20, 4),
                       GetLe(file, at + 24, 4),
                       Bytes(file.begin() + static_cast<std::ptrdiff_t>(at + 32),
                             file.begin() + static_cast<std::ptrdiff_t>(at + 2048))});
        EXPECT_EQ(GetLe(file, at, 2), 0x0160u);
        EXPECT_EQ(GetLe(file, at + 2, 2), 0x8001u);
        EXPECT_EQ(GetLe(file, at + 28, 4), 0u);
    }
    return out;
}

TEST(StrStreamWrite, AFrameOf18000BytesFillsTheTenSectorsOfItsPattern) {
    TempDir dir("str_write");
    auto s = ModeWriter(dir / "ten.str");
    ASSERT_FALSE(s->IsBad());
    EXPECT_EQ(s->GetModeCode(), 0x0604);
    const CStrStream::FrameBudget budget = s->NextFrameBudget();
    // The pattern of this mode gives every frame 10 sectors, and each carries 2048 - 32 = 2016
    // bytes of frame data.
    EXPECT_EQ(budget.bytes, 10u * 2016);
    EXPECT_EQ(budget.minSectors, 10u);
    const Bytes frame = Frame(18000);
    ASSERT_TRUE(s->WriteEncodedFrame(frame.data(), 18000, budget.minSectors));
    ASSERT_TRUE(s->Close());

    const Bytes file = ReadBytes(dir / "ten.str");
    ASSERT_EQ(file.size(), 10u * 2048);
    const std::vector<WrittenSector> sectors = Sectors(file);
    Bytes joined;
    // The header fields of the frame are repeated in each of its sectors, and only secCount moves,
    // from 0 to 9.
    for (std::uint16_t i = 0; i < 10; ++i) {
        EXPECT_EQ(sectors[i].secCount, i);
        EXPECT_EQ(sectors[i].nSectors, 10);
        EXPECT_EQ(sectors[i].frameCount, 1u);
        EXPECT_EQ(sectors[i].frameSize, 18000u);
        EXPECT_EQ(sectors[i].widthHeight, 240u << 16 | 320u);
        Append(joined, sectors[i].payload);
    }
    EXPECT_EQ(Bytes(joined.begin(), joined.begin() + 18000), frame);
    // 1872 bytes of frame in the ninth payload, then 0xFF to the end of the tenth.
    EXPECT_EQ(18000 - 8 * 2016, 1872);
    for (std::size_t i = 18000; i < joined.size(); ++i)
        ASSERT_EQ(joined[i], 0xFF) << i;
}

TEST(StrStreamWrite, BudgetsByLimit) {
    TempDir dir("str_write");
    // A limit is rounded up to whole sectors: 5000 bytes need 3, which makes 3 * 2016 = 6048, and
    // 1 byte makes 2016. Only a fixed frame size turns that count into a minimum; otherwise the
    // minimum is 0 and small frames stay small.
    struct Case {
        std::uint32_t limit, fixed, bytes, minSectors;
    } cases[] = {{10080, 1, 10080, 5}, {5000, 0, 6048, 0}, {5000, 1, 6048, 3}, {1, 0, 2016, 0}};
    for (const Case& c : cases) {
        auto s = LimitWriter(dir / "limit.str", c.limit, c.fixed);
        ASSERT_FALSE(s->IsBad());
        EXPECT_EQ(s->GetModeCode(), 0xFFFF);
        EXPECT_FALSE(s->HasAudio()); // settings say sound, but there is no mode
        EXPECT_EQ(s->NextFrameBudget().bytes, c.bytes) << c.limit;
        EXPECT_EQ(s->NextFrameBudget().minSectors, c.minSectors) << c.limit;
    }
    // A variable-size frame of 2100 bytes takes the 2 sectors it needs.
    auto s = LimitWriter(dir / "var.str", 5000, 0);
    // 2100 bytes are 84 more than one payload, so they need a second sector, though the budget
    // would allow three.
    const Bytes frame = Frame(2100);
    ASSERT_TRUE(s->WriteEncodedFrame(frame.data(), 2100, s->NextFrameBudget().minSectors));
    s->Close();
    EXPECT_EQ(ReadBytes(dir / "var.str").size(), 2u * 2048);
}

TEST(StrStreamWrite, ATooBigFrameIsWrittenWholeAndReported) {
    TempDir dir("str_write");
    WarningCapture warnings;
    auto s = ModeWriter(dir / "big.str");
    const Bytes small = Frame(100);
    // 100 bytes would fit into one sector, but the minimum of 10 pads the frame, so the next one
    // starts at sector 10.
    ASSERT_TRUE(s->WriteEncodedFrame(small.data(), 100, 10));
    const Bytes frame = Frame(20000);
    // 20000 bytes need 10 sectors, one more than the 9 passed in. The frame is reported against
    // the number passed, not against the budget of the mode, and is still written in full.
    ASSERT_TRUE(s->WriteEncodedFrame(frame.data(), 20000, 9));
    s->Close();
    ASSERT_EQ(warnings.Texts().size(), 1u);
    // The number in the message counts from 1, as frameCount does in the headers.
    EXPECT_EQ(warnings.Texts()[0], "2th frame is too big. (more than 9sectors)\n");
    const std::vector<WrittenSector> sectors = Sectors(ReadBytes(dir / "big.str"));
    ASSERT_EQ(sectors.size(), 20u);
    EXPECT_EQ(sectors[0].frameCount, 1u);
    EXPECT_EQ(sectors[10].frameCount, 2u);
    EXPECT_EQ(sectors[10].nSectors, 10);
    EXPECT_EQ(sectors[19].secCount, 9);
}

TEST(StrStreamWrite, The2336ByteFormCarriesSubheadersAndTailsAndReadsBack) {
    TempDir dir("str_write");
    const Bytes frame = Frame(3000);
    {
        // The true asks for the 2336-byte form when writing. The reader below passes false and has
        // to recognise the form from the file.
        CStrStream raw(dir / "raw.str", MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF, true,
                       std::make_unique<CStrVideoHeader>());
        ASSERT_FALSE(raw.IsBad());
        ASSERT_TRUE(raw.WriteEncodedFrame(frame.data(), 3000, 2));
        ASSERT_TRUE(raw.Close());
    }
    const Bytes file = ReadBytes(dir / "raw.str");
    ASSERT_EQ(file.size(), 2u * 2336);
    for (std::size_t at = 0; at < file.size(); at += 2336) {
        // The subheader is 8 bytes long: a group of four, given twice.
        EXPECT_EQ(Bytes(file.begin() + at, file.begin() + at + 8),
                  (Bytes{0x00, 0x01, 0x48, 0x00, 0x00, 0x01, 0x48, 0x00}));
        EXPECT_EQ(GetLe(file, at + 8 + 4, 2), at / 2336); // secCount
        // Subheader, sector and tail add up: 8 + 2048 + 280 = 2336. The tail holds nothing but
        // filler.
        for (std::size_t i = at + 2336 - 280; i < at + 2336; ++i)
            ASSERT_EQ(file[i], 0xFF) << i;
    }
    CStrStream reader(dir / "raw.str", MMIO_ALLOCBUF, false, std::make_unique<CStrVideoHeader>());
    ASSERT_TRUE(reader.Is2336Form());
    CDynArray bits;
    ASSERT_EQ(reader.ReadRawFrame(bits, 0), 3000u);
    EXPECT_EQ(Bytes(bits.Data(), bits.Data() + 3000), frame);
}

TEST(StrStreamWrite, AnEmptyFrameWithoutMinimumWritesNothingAndKeepsItsNumber) {
    TempDir dir("str_write");
    auto s = LimitWriter(dir / "empty.str", 5000, 0);
    // No data and no minimum make zero sectors, so null is accepted here. The call succeeds
    // without using up frame number 1, which goes to the next frame. Otherwise the file would
    // start with a gap in its numbers.
    ASSERT_TRUE(s->WriteEncodedFrame(nullptr, 0, 0));
    const Bytes frame = Frame(10);
    ASSERT_TRUE(s->WriteEncodedFrame(frame.data(), 10, 0));
    s->Close();
    const std::vector<WrittenSector> sectors = Sectors(ReadBytes(dir / "empty.str"));
    ASSERT_EQ(sectors.size(), 1u);
    EXPECT_EQ(sectors[0].frameCount, 1u);
}

TEST(StrStreamWrite, EncodedFramesRoundTripThroughTheReader) {
    // Comes before both the writer and the reader, since encoding and decoding have to work from
    // the same tables.
    KovaSetDefaultTables();
    TempDir dir("str_write");
    constexpr int kWidth = 64, kHeight = 48;
    std::vector<CDynArray> pictures(4);
    {
        auto s = ModeWriter(dir / "round.str", kWidth, kHeight);
        ASSERT_FALSE(s->IsBad());
        for (int i = 0; i < 4; ++i) {
            FillTestPicture(pictures[i], kWidth, kHeight, i);
            ASSERT_TRUE(s->WriteFrame(pictures[i], 3 * kWidth * kHeight, i));
            EXPECT_NE(s->QuantiserScale(), 0); // the scale the frame ended with, carried on
        }
        ASSERT_TRUE(s->Close());
    }
    const Bytes file = ReadBytes(dir / "round.str");
    // Small pictures are padded as well: four frames of 10 sectors each, whatever size they were
    // encoded to.
    ASSERT_EQ(file.size(), 4u * 10 * 2048);
    const std::vector<WrittenSector> sectors = Sectors(file);
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        EXPECT_EQ(sectors[i].frameCount, 1 + i / 10);
        // Every sector header repeats the first 8 bytes of its frame's bitstream, not of its own
        // payload. For sector 13 they are found in sector 13 - 3 = 10, the first of frame 2.
        EXPECT_EQ(sectors[i].kovaCom, GetLe(sectors[i - i % 10].payload, 0, 4));
        EXPECT_EQ(sectors[i].vlcHead, GetLe(sectors[i - i % 10].payload, 4, 4));
    }

    CStrStream reader(dir / "round.str", MMIO_ALLOCBUF, false, std::make_unique<CStrVideoHeader>());
    ASSERT_FALSE(reader.IsBad());
    ASSERT_EQ(reader.GetFrameCount(), 4u);
    EXPECT_EQ(reader.GetWidth(), 64u);
    EXPECT_EQ(reader.GetHeight(), 48u);
    for (int i = 0; i < 4; ++i) {
        CDynArray rgb;
        ASSERT_TRUE(reader.GetFrame(rgb, i));
        // The fourth picture is not compared byte for byte with its source but through the helper,
        // because the codec is lossy.
        ExpectDecodedPicture(rgb, pictures, static_cast<std::size_t>(i), kWidth, kHeight);
        CDynArray dib;
        ASSERT_TRUE(reader.GetFrameDib(dib, i));
        // The DIB's bottom row, blue first, is the picture's last row.
        const std::uint8_t* lastRow = rgb.Data() + 3 * kWidth * (kHeight - 1);
        EXPECT_EQ(dib.Data()[0], lastRow[2]);
        EXPECT_EQ(dib.Data()[2], lastRow[0]);
    }
}

// Waves of the given frequency over the picture: enough detail that a frame's budget
// is met at a middle scale, where the size search has several scales to choose from
// and so depends on the scale it starts from.
void FillWaves(CDynArray& rgb, int width, int height, double frequency, int phase) {
    rgb.Grow(static_cast<std::uint32_t>(3 * width * height));
    std::uint8_t* p = rgb.Data();
    // The product of sine and cosine stays within -1 and 1, so values run from 28 to 228 and never
    // wrap in a byte. Adding c shifts the wave, which makes the three colours differ.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                *p++ = static_cast<std::uint8_t>(128 + 100 * std::sin(x * frequency + c) *
                                                           std::cos(y * frequency * 0.8 + phase));
}

TEST(StrStreamWrite, EachFrameTakesItsPatternEntryAndStartsFromTheLastFramesScale) {
    KovaSetDefaultTables();
    TempDir dir("str_write");
    WarningCapture warnings;
    constexpr int kWidth = 320, kHeight = 240;
    // 15 fps, x2, 37.8 kHz stereo sound: pattern 9, 9, 9, 8.
    const std::vector<std::uint32_t> pattern = {9, 9, 9, 8, 9, 9};
    // The detail changes from frame to frame, so that the scales can differ and a writer that
    // started each frame from 0 could be told from one that carries the scale on.
    const double frequencies[] = {0.9, 0.5, 0.7, 0.3, 0.6, 0.9};
    std::vector<CDynArray> pictures(pattern.size());
    for (std::size_t i = 0; i < pictures.size(); ++i)
        FillWaves(pictures[i], kWidth, kHeight, frequencies[i], static_cast<int>(i));

    // The same frames through a codec of our own: start scale 0, then each frame from
    // the scale the one before ended with, within its pattern entry's sectors.
    CKovaCodec codec;
    ASSERT_TRUE(codec.Init(0, kWidth, kHeight, 2, 0, 0));
    std::uint16_t scale = 0;
    std::vector<Bytes> expected;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        std::uint32_t* out = nullptr;
        const std::uint32_t size =
            codec.EncodeFrame(pictures[i].Data(), &out, pattern[i] * 2016, 0.9, scale, &scale);
        ASSERT_GT(size, 0u);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(out);
        // Copied at once, so that the expected bytes do not depend on what the codec does with its
        // output buffer in the next call.
        expected.emplace_back(bytes, bytes + size);
    }

    {
        CStrStream s(dir / "sound.str", WriterSettings(true, true), kWidth, kHeight, "w");
        ASSERT_TRUE(s.OpenForWrite());
        ASSERT_FALSE(s.IsBad());
        ASSERT_EQ(s.GetModeCode(), 0x060F);
        for (std::size_t i = 0; i < pictures.size(); ++i)
            ASSERT_TRUE(s.WriteFrame(pictures[i], 3 * kWidth * kHeight, static_cast<int>(i)));
        // After the last frame both chains have to stand at the same scale.
        EXPECT_EQ(s.QuantiserScale(), scale);
        ASSERT_TRUE(s.Close());
    }
    const std::vector<WrittenSector> sectors = Sectors(ReadBytes(dir / "sound.str"));
    std::size_t at = 0;
    for (std::size_t f = 0; f < pattern.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f + 1));
        const std::uint32_t size = static_cast<std::uint32_t>(expected[f].size());
        // The pattern is a minimum, and a larger frame takes what it needs, rounded up: 2017 bytes
        // give (2017 + 2015) / 2016 = 2 sectors.
        const std::uint32_t n = std::max(pattern[f], (size + 2015) / 2016);
        // Stops the test before the loop below could index past the last sector.
        ASSERT_LE(at + n, sectors.size());
        Bytes joined;
        for (std::uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ(sectors[at + i].secCount, i);
            EXPECT_EQ(sectors[at + i].nSectors, n);
            EXPECT_EQ(sectors[at + i].frameCount, f + 1);
            EXPECT_EQ(sectors[at + i].frameSize, size);
            Append(joined, sectors[at + i].payload);
        }
        EXPECT_EQ(Bytes(joined.begin(), joined.begin() + size), expected[f]);
        at += n;
    }
    // No sector is left over. With every frame inside its budget that makes 5 * 9 + 8 = 53.
    EXPECT_EQ(at, sectors.size());
    EXPECT_TRUE(warnings.Texts().empty()); // every frame fitted its budget
}

TEST(StrStreamWrite, AFrameThatCannotBeEncodedFailsAndWritesNothing) {
    TempDir dir("str_write");
    WarningCapture warnings;
    auto s = ModeWriter(dir / "bad.str", 32, 32);
    // A 32 x 32 picture takes 3 * 32 * 32 = 3072 bytes, so these 100 have to be refused before
    // they are read as one.
    CDynArray tooSmall(100); // not a 32 x 32 frame
    EXPECT_FALSE(s->WriteFrame(tooSmall, 100, 0));
    auto v = ModeWriter(dir / "v4.str", 32, 32, 4); // an image version the codec refuses
    CDynArray picture;
    FillTestPicture(picture, 32, 32, 0);
    EXPECT_FALSE(v->WriteFrame(picture, 3 * 32 * 32, 0));
    s->Close();
    v->Close();
    // Opening has already created the files, so they exist but must be empty. The size is taken
    // after Close, when nothing can be waiting in a buffer.
    EXPECT_EQ(std::filesystem::file_size(dir / "bad.str"), 0u);
    EXPECT_EQ(std::filesystem::file_size(dir / "v4.str"), 0u);
    ASSERT_FALSE(warnings.Texts().empty());
    EXPECT_EQ(warnings.Texts()[0], "Cannot encode the 1th frame.\n");
}

TEST(StrStreamWrite, AFailedWriteFailsTheFrame) {
    TempDir dir("str_write");
    const std::string full = dir / "full.str";
    // Declared before the streams and so destroyed after them, which keeps the limit in force
    // until their destructors have run.
    const FileSizeLimit limit(0);
    WarningCapture warnings;
    auto s = LimitWriter(full, 5000, 0);
    ASSERT_FALSE(s->IsBad());
    const Bytes frame = Frame(400000); // more than the file buffer holds
    EXPECT_FALSE(s->WriteEncodedFrame(frame.data(), 400000, 0));
    ASSERT_FALSE(warnings.Texts().empty());
    // rfind with position 0 matches only at the start of the text, so this tests the beginning of
    // the message and leaves the rest open.
    EXPECT_EQ(warnings.Texts()[0].rfind("Write error: Couldn't write ", 0), 0u);

    // Sectors still in the file buffer fail when the stream is closed.
    warnings.Clear();
    auto small = LimitWriter(full, 5000, 0);
    const Bytes one = Frame(100);
    // A single sector stays in the buffer, so this call still reports success. Only the result of
    // Close tells a caller whether the data reached the disk.
    ASSERT_TRUE(small->WriteEncodedFrame(one.data(), 100, 0));
    EXPECT_FALSE(small->Close());
    ASSERT_EQ(warnings.Texts().size(), 1u);
    EXPECT_EQ(warnings.Texts()[0], "Write error: Couldn't write " + full + ".");
}

TEST(StrStreamWrite, ScriptWordsSetTheModeOrTheLimit) {
    TempDir dir("str_write");
    WarningCapture warnings;
    // Messages about the words themselves go to this object and those of the stream to warnings,
    // so the two kinds can be checked apart.
    WordErrorCapture wordErrors;
    const std::vector<std::string> av = {dir / "av.str", "x2",      "15fps", "1", "2",
                                         "FALSE",        "37.8KHz", "Stereo"};
    CStrStream withSound(CMovBase::ToModeWithSound, av, wordErrors);
    ASSERT_FALSE(withSound.IsBad());
    EXPECT_EQ(withSound.GetModeCode(), 0x060F);
    EXPECT_TRUE(withSound.HasAudio());
    EXPECT_TRUE(withSound.Is37_8kHz());
    EXPECT_TRUE(withSound.IsStereo());
    EXPECT_EQ(withSound.NextFrameBudget().minSectors, 9u); // pattern 9, 9, 9, 8
    EXPECT_FALSE(std::filesystem::exists(dir / "av.str")); // opens nothing by itself

    const std::vector<std::string> v = {dir / "v.str", "x2", "15fps", "1", "3", "FALSE"};
    CStrStream noSound(CMovBase::ToModeNoSound, v, wordErrors);
    ASSERT_FALSE(noSound.IsBad());
    EXPECT_EQ(noSound.GetModeCode(), 0x0604);
    EXPECT_EQ(noSound.NextFrameBudget().bytes, 10u * 2016);

    const std::vector<std::string> c = {dir / "c.str", "3sectors", "FixedFrameSize", "2"};
    CStrStream limited(CMovBase::ToLimit, c, wordErrors);
    ASSERT_FALSE(limited.IsBad());
    EXPECT_EQ(limited.GetModeCode(), 0xFFFF);
    // The word 3sectors sets a limit of 3 * 2016 = 6048 bytes, and FixedFrameSize makes the 3
    // sectors a minimum too.
    EXPECT_EQ(limited.NextFrameBudget().bytes, 6048u);
    EXPECT_EQ(limited.NextFrameBudget().minSectors, 3u);
    // The words carry no picture size, so it is set before OpenForWrite, after which the header
    // holds both values.
    limited.SetWidth(320);
    limited.SetHeight(240);
    ASSERT_TRUE(limited.OpenForWrite());
    // The cast checks that the stream was given the video form of the header, since the packed
    // size is read through that type.
    auto* header = dynamic_cast<CStrVideoHeader*>(limited.Header());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->m_width_height, 240u << 16 | 320u);
    EXPECT_TRUE(warnings.Texts().empty());

    // The words are the valid ones from above, so only the value 3 can be the cause. Nothing is
    // taken from them, not even the file name.
    CStrStream unknown(3, c, wordErrors);
    EXPECT_TRUE(unknown.IsBad());
    EXPECT_TRUE(unknown.FileName().empty());
    ASSERT_EQ(warnings.Texts().size(), 1u);
    EXPECT_EQ(warnings.Texts()[0], "No such a CMovBase::To value\n");

    const std::vector<std::string> badSpeed = {dir / "b.str", "x3", "15fps", "1", "2", "FALSE"};
    CStrStream bad(CMovBase::ToModeNoSound, badSpeed, wordErrors);
    EXPECT_TRUE(bad.IsBad());
    // A count of one also shows that the valid word lists above raised no word errors.
    ASSERT_EQ(wordErrors.Texts().size(), 1u); // the speed parser's own message
    EXPECT_NE(wordErrors.Texts()[0].find("x3"), std::string::npos);

    // 15 fps at x1 with four channels of 37.8 kHz stereo leaves no video sector.
    const std::vector<std::string> refused = {dir / "r.str", "x1",    "15fps",   "4",
                                              "2",           "FALSE", "37.8KHz", "Stereo"};
    CStrStream noRoom(CMovBase::ToModeWithSound, refused, wordErrors);
    EXPECT_TRUE(noRoom.IsBad());
}

TEST(StrStreamWrite, TheSettingsConstructorOnlyWrites) {
    TempDir dir("str_write");
    CStrStream reading(dir / "r.str", WriterSettings(false, true), 320, 240, "r");
    // Refused by the constructor already, before any attempt to open. OpenForWrite must then fail
    // too and leave no file behind.
    EXPECT_TRUE(reading.IsBad());
    EXPECT_FALSE(reading.OpenForWrite());
    EXPECT_FALSE(std::filesystem::exists(dir / "r.str"));
    // Starts after the refused stream, so the single message counted below belongs to the failed
    // open.
    WarningCapture warnings;
    CStrStream nowhere(dir / "no/such/dir/x.str", WriterSettings(false, true), 320, 240, "w");
    // Missing directories are not created. The constructor opens nothing, so the bad path comes to
    // light only here and then marks the stream as bad.
    EXPECT_FALSE(nowhere.OpenForWrite());
    EXPECT_TRUE(nowhere.IsBad());
    ASSERT_EQ(warnings.Texts().size(), 1u);
    EXPECT_EQ(warnings.Texts()[0], "Cannot open " + dir / "no/such/dir/x.str");
}

} // namespace
