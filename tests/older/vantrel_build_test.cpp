// The two builds side by side: everything that differs between tovix and the older
// build, each case run under both.
#include "older/vantrel_build.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "codec/kova_codec.h"
#include "codec/kova_encoder_settings.h"
#include "codec/kova_tables.h"
#include "codec/kova_test_support.h"
#include "engine/pack_channel.h"
#include "media/avi_file.h"
#include "media/byte_builder.h"
#include "media/temp_dir.h"
#include "media/warning_capture.h"
#include "older/kova_matrix_dct.h"
#include "older/vantrel_encoder_settings.h"
#include "platform/avi_writer.h"
#include "platform/build_variant.h"
#include "words/script_keywords.h"
#include "words/word_test_support.h"

namespace {

// The build description and the encoder settings are two separate global states. Both are set
// here, since changing one alone would leave a mixture of the two builds.
void SelectTovixBuild() {
    SetCurrentBuild(kTovixBuild);
    KovaSetEncoderSettings(KovaDefaultEncoderSettings());
}

// A build's name for failure messages and the function that puts it in force.
struct Variant {
    const char* name;
    void (*select)();
};
constexpr Variant kTovix{"tovix", SelectTovixBuild};
constexpr Variant kVantrel{"vantrel", SelectVantrelBuild};
// Holds copies, so an element's address differs from that of kTovix or kVantrel. The cosine test
// tells the older build by the address of element 1, which makes the order matter.
constexpr Variant kVariants[] = {kTovix, kVantrel};

// Every test leaves the tovix build and the built-in tables in force.
class BothBuilds : public WordMisses {
protected:
    // Runs after a failed ASSERT as well, so a test that stops early does not pass the older build
    // or altered tables on to the next one.
    void TearDown() override {
        SelectTovixBuild();
        KovaSetDefaultTables();
        WordMisses::TearDown();
    }
};

// 64 x 48 pixels at 3 bytes each make a frame of 9216 bytes.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// The coded frame as 32-bit words, with the scale the encoder settled on.
struct Encoded {
    std::vector<std::uint32_t> stream;
    std::uint16_t scale = 0;
};

// One frame through the size search (budget 0: one try at the start scale).
Encoded Encode(const std::vector<std::uint8_t>& rgb, std::uint32_t budget,
               std::uint16_t startScale) {
    CKovaCodec codec;
    EXPECT_TRUE(codec.Init(kKovaInputRgb24, kWidth, kHeight, 2));
    std::uint32_t* out = nullptr;
    Encoded e;
    // Preset, so that the result holds the start scale unless EncodeFrame stores another.
    e.scale = startScale;
    const std::uint32_t bytes =
        codec.EncodeFrame(rgb.data(), &out, budget, kKovaMinFillRatio, startScale, &e.scale);
    EXPECT_GT(bytes, 0u);
    // The byte count is turned into words, and the stream is copied while the codec still lives.
    // When nothing was coded the stream stays empty, which callers can check.
    if (bytes)
        e.stream.assign(out, out + bytes / 4);
    return e;
}

// Takes the stream by value, so the caller's copy stays as it was whatever the decoder does with
// its input. The decoder is given the length in bytes, four times the word count.
std::vector<std::uint8_t> Decode(std::vector<std::uint32_t> stream) {
    CKovaCodec codec;
    codec.SetSize(kWidth, kHeight);
    std::vector<std::uint8_t> rgb(kWidth * kHeight * 3);
    EXPECT_EQ(
        codec.DecodeFrame(stream.data(), static_cast<std::uint32_t>(stream.size() * 4), rgb.data()),
        1u);
    return rgb;
}

TEST_F(BothBuilds, SelectingTheOlderBuildSetsItsDescriptionAndEncoder) {
    SelectVantrelBuild();
    // Compared by address: the current build must be that very description, not an equal copy.
    EXPECT_EQ(&CurrentBuild(), &kVantrelBuild);
    EXPECT_STREQ(CurrentBuild().programName, "vantrel");
    EXPECT_STREQ(CurrentBuild().usageVersion, "3.1 beta1");
    EXPECT_EQ(CurrentBuild().maxSoundFormatBytes, 16u);
    EXPECT_TRUE(CurrentBuild().engineLoadsDefaultTables);
    EXPECT_TRUE(CurrentBuild().packSubHeaderFlag);

    // Held by reference, so the checks on the older settings all come before the build is switched
    // back.
    const KovaEncoderSettings& older = KovaCurrentEncoderSettings();
    const KovaEncoderSettings& fast = KovaDefaultEncoderSettings();
    EXPECT_EQ(older.forwardDct, &KovaMatrixForwardDct);
    EXPECT_EQ(older.quantShift, 18u);
    // Half of the divisor 1 << 18, so that the shift rounds to the nearest level instead of down.
    EXPECT_EQ(older.quantRound, 1 << 17);
    EXPECT_STREQ(older.name, "dctCurrent");
    EXPECT_EQ(older.escapeCode, fast.escapeCode);
    EXPECT_EQ(older.escapeBits, fast.escapeBits);

    // Switching back must undo the encoder settings too, not just the description.
    SelectTovixBuild();
    EXPECT_EQ(KovaCurrentEncoderSettings().forwardDct, fast.forwardDct);
    EXPECT_EQ(KovaCurrentEncoderSettings().quantShift, 11u);
    EXPECT_EQ(KovaCurrentEncoderSettings().name, nullptr);
}

// The builds' transforms differ in their roundings, so the same frame codes to
// other bits; the levels are of the same size, so both fit the same budget at
// about the same scale and decode to the picture.
TEST_F(BothBuilds, SameFrameEncodesDifferentlyAndBothDecode) {
    const auto frame = kova_test::NaturalFrame(kWidth, kHeight, 5);
    // In bytes: 800 against the 9216 of the raw frame, or at most 200 stream words.
    constexpr std::uint32_t kBudget = 800;
    Encoded encoded[2];
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(kVariants[i].name);
        kVariants[i].select();
        // Both searches begin at scale 1, so the two scales compared at the end come from the same
        // starting point.
        encoded[i] = Encode(frame, kBudget, 1);
        ASSERT_FALSE(encoded[i].stream.empty());
        EXPECT_LE(encoded[i].stream.size() * 4, kBudget);
        EXPECT_GT(kova_test::Psnr(Decode(encoded[i].stream), frame), 26.0);
    }
    EXPECT_NE(encoded[0].stream, encoded[1].stream);
    // Allows two steps of difference, because the roundings can tip a search to a neighbouring
    // scale.
    EXPECT_NEAR(encoded[0].scale, encoded[1].scale, 2);
}

TEST_F(BothBuilds, OnlyTheOlderEncoderReadsTheCosineMatrix) {
    const auto frame = kova_test::NaturalFrame(kWidth, kHeight, 9);
    KovaTables other;
    KovaGetTables(&other);
    // Entries 8 to 15 are the second row of the 8 x 8 matrix. The product is worked out as an int,
    // so multiplying by 9 before dividing by 10 does not overflow 16 bits.
    for (int x = 0; x < 8; ++x) // frequency 1 a tenth weaker
        other.cosine[8 + x] = static_cast<std::int16_t>(other.cosine[8 + x] * 9 / 10);
    for (const Variant& variant : kVariants) {
        SCOPED_TRACE(variant.name);
        variant.select();
        // The round before left the altered tables loaded, so each build starts again from the
        // built-in ones.
        KovaSetDefaultTables();
        // Budget 0 and a fixed scale of 4 keep the size search out of it: any difference between
        // the two streams comes from the tables.
        const Encoded before = Encode(frame, 0, 4);
        KovaSetTables(&other);
        const Encoded after = Encode(frame, 0, 4);
        if (&variant == &kVariants[1])
            EXPECT_NE(after.stream, before.stream);
        else
            EXPECT_EQ(after.stream, before.stream);
    }
}

// The same word is judged by the build in force: "TRUE" is refused by one build and means 1 in the
// other, while "0" is refused by the older one.
TEST_F(BothBuilds, PackChannelWord) {
    struct Case {
        const Variant* variant;
        const char* word;
        bool accepted;
        std::uint32_t value;
        const char* miss;
    };
    const Case cases[] = {
        {&kTovix, "0", true, 0, nullptr},
        {&kTovix, "2", true, 2, nullptr},
        {&kTovix, "TRUE", false, 0, "Invalid value for file type: TRUE"},
        {&kVantrel, "TRUE", true, 1, nullptr},
        {&kVantrel, "FALSE", true, 0, nullptr},
        // No file types: a file-type word is a bad sub-header flag there.
        {&kVantrel, "2", false, 0, "Invalid value for subheader flag: 2"},
        {&kVantrel, "0", false, 0, "Invalid value for subheader flag: 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variant->name) + " " + c.word);
        c.variant->select();
        Misses().clear();
        // A mark that is not among the expected values: after a refused word it must still be 99,
        // which shows that the parser leaves the output alone.
        std::uint32_t value = 99;
        EXPECT_EQ(ParseFileType(&value, c.word, Report()), c.accepted);
        EXPECT_EQ(value, c.accepted ? c.value : 99u);
        EXPECT_EQ(Misses(), c.miss ? std::vector<std::string>{c.miss} : std::vector<std::string>{});
    }
}

// The same number means opposite things in the two builds: 0 is a subheader file in tovix and a
// video file in the older build. There a 2 counts like 1, as a flag that is set.
TEST_F(BothBuilds, PackChannelInputKind) {
    struct Case {
        const Variant* variant;
        std::uint32_t field;
        PackFileType type;
    };
    const Case cases[] = {
        {&kTovix, 0, PackFileType::SubheaderFile}, {&kTovix, 1, PackFileType::VideoFile},
        {&kTovix, 2, PackFileType::DataFile},      {&kVantrel, 1, PackFileType::SubheaderFile},
        {&kVantrel, 0, PackFileType::VideoFile},   {&kVantrel, 2, PackFileType::SubheaderFile},
    };
    for (const Case& c : cases) {
        c.variant->select();
        PackChannel channel;
        channel.m_file_type = c.field;
        EXPECT_EQ(PackInputType(channel), c.type) << c.variant->name << " " << c.field;
    }
}

// A one-frame AVI file with a PCM sound track whose format record has the given
// size (16 bytes, or 18 with the trailing extra-size word).
void WriteAviWithSound(const std::string& path, std::size_t formatBytes) {
    using namespace test_bytes;
    // The 40-byte picture header: its own size, width, height, one plane and the bit depth, with
    // zeros for the rest.
    Bytes video; // 2 x 2 pixels at 24 bits
    for (std::uint32_t v : {40u, 2u, 2u})
        Put32(video, v);
    Put16(video, 1);
    Put16(video, 24);
    video.resize(40);
    // 22050 samples of 2 bytes give the 44100 bytes per second below.
    Bytes sound; // 22050 Hz mono 16-bit PCM
    Put16(sound, 1);
    Put16(sound, 1);
    Put32(sound, 22050);
    Put32(sound, 44100);
    Put16(sound, 2);
    Put16(sound, 16);
    // At 18 bytes this adds a zero word, saying that no extra format data follows.
    sound.resize(formatBytes);
    AviWriter w(path);
    AviStreamInfo videoInfo;
    videoInfo.type = streamtypeVIDEO;
    videoInfo.scale = 1;
    videoInfo.rate = 10;
    AviStreamInfo soundInfo;
    soundInfo.type = streamtypeAUDIO;
    soundInfo.scale = 1;
    soundInfo.rate = 22050;
    soundInfo.sampleSize = 2;
    // ASSERT returns from this helper alone, so after a failure here the calling test still goes
    // on to open the file.
    ASSERT_EQ(w.SetFormat(w.CreateStream(videoInfo), video), AviStatus::Ok);
    ASSERT_EQ(w.SetFormat(w.CreateStream(soundInfo), sound), AviStatus::Ok);
    // A row of 2 x 3 = 6 bytes is padded to 8, and two rows make 16 bytes.
    ASSERT_EQ(w.Write(0, 0, 1, std::vector<std::uint8_t>(16), AVIIF_KEYFRAME), AviStatus::Ok);
    // 4 samples of 2 bytes each. Stream 1 is the sound because it was created second.
    ASSERT_EQ(w.Write(1, 0, 4, std::vector<std::uint8_t>(8), 0), AviStatus::Ok);
    ASSERT_EQ(w.Close(), AviStatus::Ok);
}

TEST_F(BothBuilds, OlderAviReaderTakesOnlySixteenByteSoundFormats) {
    TempDir dir{"vantrel_avi"};
    WarningCapture warnings;
    struct Case {
        const Variant* variant;
        std::size_t formatBytes;
        bool opens;
    };
    const Case cases[] = {
        {&kTovix, 16, true},
        {&kTovix, 18, true},
        {&kVantrel, 16, true},
        {&kVantrel, 18, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variant->name) + " " + std::to_string(c.formatBytes));
        c.variant->select();
        // The cases share one path; the reader of the round before is already destroyed when the
        // file is written anew.
        const std::string path = dir / "sound.avi";
        WriteAviWithSound(path, c.formatBytes);
        // Cleared after the file is written, so the texts checked below come from opening it.
        warnings.Clear();
        CAviFile avi(path, "r");
        EXPECT_EQ(avi.IsBad(), !c.opens);
        if (c.opens) {
            EXPECT_TRUE(avi.HasAudio());
            EXPECT_TRUE(warnings.Texts().empty());
        } else {
            EXPECT_EQ(warnings.Texts(), std::vector<std::string>{
                                            path + ": The sound format takes 18 bytes, more than "
                                                   "the 16 this program reads"});
        }
    }
}

} // namespace
