/*
 * Drives CBsSeq, which keeps each encoded picture in a numbered file of its own, built either from
 * script words or from settings with a picture size and a mode letter. Writing a frame takes a
 * byte budget and a starting quantiser scale from the object and leaves both updated for the next
 * frame, so the order of writes matters. Results are checked against files read back from a
 * temporary directory, against a separate codec fed the same pictures, and against captured
 * warning texts.
 */
#include "media/bs_seq.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "codec/kova_codec.h"
#include "codec/kova_tables.h"
#include "media/str_test_files.h"
#include "media/temp_dir.h"
#include "media/warning_capture.h"

namespace {

// 15 fps, x2, one channel, no sound; mode-controlled or held to 10080 fixed bytes.
KovaWriterSettings BsSettings(bool modeControlled) {
    KovaWriterSettings settings;
    settings.modeControlled = modeControlled;
    // Five sectors of 2016 bytes. A mode-controlled sequence does not use it, as the budget of 10
    // * 2016 in the read-back test shows.
    settings.limit = 10080;
    settings.fixedSize = true;
    return settings;
}

constexpr int kWidth = 48, kHeight = 32;

// Eight words for ToModeWithSound, the file name first. Callers replace single words by index to
// get a refused combination.
std::vector<std::string> AvWords(const std::string& name) {
    return {name, "x2", "15fps", "1", "2", "FALSE", "37.8KHz", "Stereo"};
}

TEST(BsSeq, ScriptWritersTakeTheirBudgetFromTheModeOrTheLimit) {
    TempDir dir("bs");
    WarningCapture warnings;
    WordErrorCapture wordErrors;
    CBsSeq av(CMovBase::ToModeWithSound, AvWords(dir / "a0001.bs"), wordErrors);
    ASSERT_FALSE(av.IsBad());
    EXPECT_TRUE(av.IsModeControlled());
    EXPECT_EQ(av.StreamMode().GetCode(), 0x060F);
    // Double speed at 15 fps gives 10 sectors a frame, and one sector in eight goes to sound. That
    // leaves 8.75 on average, paid out as 9, 9, 9, 8 sectors of 2016 bytes.
    EXPECT_EQ(av.NextFrameBudget(), 9u * 2016);
    EXPECT_EQ(av.QuantiserScale(), 1);

    // Each frame written moves the budget on through the pattern 9, 9, 9, 8.
    av.SetWidth(kWidth);
    // The script words carry no picture size, so it is set before the first frame is encoded.
    av.SetHeight(kHeight);
    KovaSetDefaultTables();
    CDynArray picture;
    FillTestPicture(picture, kWidth, kHeight, 0);
    std::vector<std::uint32_t> budgets;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(av.WriteFrame(picture, 0, i));
        budgets.push_back(av.NextFrameBudget() / 2016);
    }
    // Each entry is read after a write and so belongs to the following frame: the list starts at
    // the second 9 of the pattern, reaches the 8 after the third write, then wraps to 9, 9.
    EXPECT_EQ(budgets, (std::vector<std::uint32_t>{9, 9, 8, 9, 9}));

    // For ToLimit the second word is a number with its unit: 3 sectors are 3 * 2016 = 6048 bytes.
    const std::vector<std::string> sectors = {dir / "c0001.bs", "3sectors", "FixedFrameSize", "2"};
    CBsSeq bySectors(CMovBase::ToLimit, sectors, wordErrors);
    ASSERT_FALSE(bySectors.IsBad());
    EXPECT_EQ(bySectors.NextFrameBudget(), 6048u);
    const std::vector<std::string> bytes = {dir / "c0001.bs", "5000bytes", "VariableFrameSize",
                                            "3"};
    CBsSeq byBytes(CMovBase::ToLimit, bytes, wordErrors);
    EXPECT_EQ(byBytes.NextFrameBudget(), 5000u); // exactly, not whole sectors
    EXPECT_TRUE(warnings.Texts().empty());

    // An unknown kind is refused without taking the file name, although the same words were
    // accepted above.
    CBsSeq unknown(3, sectors, wordErrors);
    EXPECT_TRUE(unknown.IsBad());
    EXPECT_TRUE(unknown.FileName().empty());
    ASSERT_EQ(warnings.Texts().size(), 1u);
    EXPECT_EQ(warnings.Texts()[0], "No such a CMovBase::To value\n");

    std::vector<std::string> refused = AvWords(dir / "r0001.bs");
    refused[1] = "x1";
    refused[3] = "4";
    CBsSeq noRoom(CMovBase::ToModeWithSound, refused, wordErrors);
    EXPECT_TRUE(noRoom.IsBad());

    // Every parser runs and reports, also after the first bad word.
    const std::vector<std::string> twoBad = {dir / "b0001.bs", "x9", "15fps", "1", "7", "FALSE"};
    CBsSeq bad(CMovBase::ToModeNoSound, twoBad, wordErrors);
    EXPECT_TRUE(bad.IsBad());
    // The capture is shared by the objects of this test, so the two errors are those of x9 and 7,
    // and the refused combination before them added none.
    EXPECT_EQ(wordErrors.Texts().size(), 2u);
}

TEST(BsSeq, EachFrameStartsFromTheScaleThePreviousOneEndedWith) {
    KovaSetDefaultTables();
    TempDir dir("bs");
    const std::vector<std::string> words = {dir / "q0001.bs", "600bytes", "FixedFrameSize", "2"};
    CBsSeq bs(CMovBase::ToLimit, words, DefaultScriptWordErrorReporter());
    bs.SetWidth(kWidth);
    bs.SetHeight(kHeight);
    CDynArray a, b;
    FillTestPicture(a, kWidth, kHeight, 0);
    FillTestPicture(b, kWidth, kHeight, 3);

    // The same encodes through a codec of our own: start 1, then whatever frame 0 ended at.
    CKovaCodec codec;
    ASSERT_TRUE(codec.Init(0, kWidth, kHeight, 2, 0, 0));
    std::uint32_t* out = nullptr;
    std::uint16_t scale = 1;
    // scale goes in as the start value and comes back as the value the encoder ended with, so the
    // second call continues from the first.
    const std::uint32_t size0 = codec.EncodeFrame(a.Data(), &out, 600, 0.9, scale, &scale);
    // Copied at once, because the second call is given the same out pointer to set.
    const Bytes first(reinterpret_cast<std::uint8_t*>(out),
                      reinterpret_cast<std::uint8_t*>(out) + size0);
    const std::uint16_t afterFirst = scale;
    const std::uint32_t size1 = codec.EncodeFrame(b.Data(), &out, 600, 0.9, scale, &scale);
    const Bytes second(reinterpret_cast<std::uint8_t*>(out),
                       reinterpret_cast<std::uint8_t*>(out) + size1);

    ASSERT_TRUE(bs.WriteFrame(a, 0, 0));
    EXPECT_EQ(bs.QuantiserScale(), afterFirst);
    ASSERT_TRUE(bs.WriteFrame(b, 0, 1));
    EXPECT_EQ(bs.QuantiserScale(), scale);
    EXPECT_EQ(ReadBytes(dir / "q0001.bs"), first);
    EXPECT_EQ(ReadBytes(dir / "q0002.bs"), second);
    // The limit is an upper bound; even with FixedFrameSize the test does not ask for exactly 600
    // bytes.
    EXPECT_LE(first.size(), 600u);
}

TEST(BsSeq, ASequenceIsWrittenThenReadBackFileByFile) {
    KovaSetDefaultTables();
    TempDir dir("bs");
    std::vector<CDynArray> pictures(3);
    {
        // The inner scope ends the writer before the reader opens the same files.
        CBsSeq writer(dir / "mov0001.bs", BsSettings(true), kWidth, kHeight, "w");
        ASSERT_FALSE(writer.IsBad());
        EXPECT_EQ(writer.NextFrameBudget(), 10u * 2016); // 15 fps, x2, no sound
        for (int i = 0; i < 3; ++i) {
            FillTestPicture(pictures[i], kWidth, kHeight, i);
            ASSERT_TRUE(writer.WriteFrame(pictures[i], 0, i));
        }
        // The index is added to the number in the first name: 1 + 2 gives mov0003.
        EXPECT_EQ(writer.FrameFileName(2), dir / "mov0003.bs");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "mov0004.bs"));

    CBsSeq reader(dir / "mov0001.bs", BsSettings(true), kWidth, kHeight, "r");
    ASSERT_FALSE(reader.IsBad());
    // Nothing passed to the reader states a count; it comes from the files present.
    ASSERT_EQ(reader.GetFrameCount(), 3u);
    for (int i = 0; i < 3; ++i) {
        const Bytes stored = ReadBytes(reader.FrameFileName(i));
        CDynArray bits;
        ASSERT_EQ(reader.ReadRawFrame(bits, i), stored.size());
        EXPECT_EQ(Bytes(bits.Data(), bits.Data() + stored.size()), stored);
        CDynArray rgb;
        ASSERT_TRUE(reader.GetFrame(rgb, i));
        ExpectDecodedPicture(rgb, pictures, static_cast<std::size_t>(i), kWidth, kHeight);
        CDynArray dib;
        ASSERT_TRUE(reader.GetFrameDib(dib, i));
        // A DIB starts with the bottom row, which in the top-down picture begins at 3 * 48 * 31 =
        // 4464. Byte 1 is green, the middle byte in both RGB and BGR, so it compares without
        // swapping.
        const std::uint8_t* lastRow = rgb.Data() + 3 * kWidth * (kHeight - 1);
        EXPECT_EQ(dib.Data()[1], lastRow[1]);
    }
    CDynArray none;
    EXPECT_EQ(reader.ReadRawFrame(none, 3), 0u);
    EXPECT_FALSE(reader.GetFrame(none, 3));
}

TEST(BsSeq, MissingEmptyAndUnwritableFrameFiles) {
    TempDir dir("bs");
    WarningCapture warnings;
    CBsSeq missing(dir / "none0001.bs", BsSettings(false), kWidth, kHeight, "r");
    EXPECT_TRUE(missing.IsBad());
    EXPECT_TRUE(warnings.Texts().empty()); // no message for a missing file

    dir.Write("e0001.bs");
    // An empty file still opens; it is the reads that fail.
    CBsSeq empty(dir / "e0001.bs", BsSettings(false), kWidth, kHeight, "r");
    ASSERT_FALSE(empty.IsBad());
    CDynArray buffer;
    EXPECT_EQ(empty.ReadRawFrame(buffer, 0), 0u);
    EXPECT_FALSE(empty.GetFrame(buffer, 0));
    EXPECT_FALSE(empty.GetFrameDib(buffer, 0));

    // A file that is not a frame decodes to nothing worse than a refusal.
    dir.Write("g0001.bs", Bytes(100, 0x5A));
    CBsSeq garbage(dir / "g0001.bs", BsSettings(false), kWidth, kHeight, "r");
    garbage.GetFrame(buffer, 0);

    CBsSeq nowhere(dir / "no/dir/x0001.bs", BsSettings(false), kWidth, kHeight, "w");
    // Building a writer does not need the directory to exist. The bad path shows at the first
    // WriteFrame.
    ASSERT_FALSE(nowhere.IsBad());
    CDynArray picture;
    FillTestPicture(picture, kWidth, kHeight, 0);
    EXPECT_FALSE(nowhere.WriteFrame(picture, 0, 0));
    ASSERT_FALSE(warnings.Texts().empty());
    // The last text is compared, since the garbage frame above may have added its own.
    EXPECT_EQ(warnings.Texts().back(), "Cannot open " + dir / "no/dir/x0001.bs" + "\n");
}

TEST(BsSeq, AFrameThatCannotBeEncodedFailsWithoutLeavingAnEmptyFile) {
    TempDir dir("bs");
    WarningCapture warnings;
    CBsSeq bs(dir / "f0001.bs", BsSettings(false), kWidth, kHeight, "w");
    // A 48 x 32 picture needs 3 * 48 * 32 = 4608 bytes, far more than the 16 asked for here.
    CDynArray tooSmall(16);
    EXPECT_FALSE(bs.WriteFrame(tooSmall, 16, 0));
    // A leftover empty file would open as a sequence in a later reader.
    EXPECT_FALSE(std::filesystem::exists(dir / "f0001.bs"));
    ASSERT_EQ(warnings.Texts().size(), 1u);
    EXPECT_EQ(warnings.Texts()[0], "Cannot encode bs data (" + dir / "f0001.bs" + ")");
}

} // namespace
