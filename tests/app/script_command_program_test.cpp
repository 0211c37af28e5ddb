// The script commands through the program, as a user runs them: the words they
// refuse and how, and what the encode, AVI, sound and interleave commands write.
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

#include "script_command_program.h"

#ifdef TOVIX_EXE_tovix

namespace {

constexpr std::size_t kSector = 2336;
constexpr std::size_t kPayload = 2016;

// There is no bounds check, so callers must make sure that at + 3 is inside b. The top byte is
// made unsigned before its shift, because a byte of 0x80 or more would otherwise land in the sign
// bit of an int.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// "Warning: Line <line>: <text> in function '<command>'\n" for each text.
std::string Reports(int line, const std::string& command, std::vector<std::string> texts) {
    // The tests compare the whole of standard error with this string, so the texts must stand in
    // the order the program prints them, and an extra or missing warning fails the test too.
    std::string s;
    for (const std::string& t : texts)
        s +=
            "Warning: Line " + std::to_string(line) + ": " + t + " in function '" + command + "'\n";
    return s;
}

class ScriptCommandProgram : public ScriptProgramTest {
protected:
    // Raw RGB frames f0000.rgb ...: noise, which no coarse budget holds without
    // the quantiser search, or a smooth picture.
    void RgbFrames(int count, int width, int height, bool noise) {
        // The seed is fixed, so the noise is the same on each run. One generator serves all the
        // frames, so they differ from each other.
        std::mt19937 random(7);
        for (int n = 0; n < count; ++n) {
            std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * 3);
            // In the smooth picture i / 3 % width is the pixel's column, so the three bytes of a
            // pixel are equal and each column is 4 brighter than the one before. Each frame adds
            // 8. Values wrap at 256: in frame 0, column 47 gives 188 and column 64 would give 0
            // again.
            for (std::size_t i = 0; i < frame.size(); ++i)
                frame[i] = noise ? static_cast<std::uint8_t>(random())
                                 : static_cast<std::uint8_t>(i / 3 % width * 4 + n * 8);
            dir.Write(SequenceFile("f", n, ".rgb"), frame);
        }
    }
    // Headerless 16-bit PCM, a sine of seconds at rate.
    void Pcm(const std::string& name, int rate, int channels, double seconds) {
        std::vector<std::uint8_t> b;
        // The count is in samples per channel: 22050 Hz for 0.5 seconds gives 11025, and a
        // fraction is cut off.
        for (int i = 0; i < static_cast<int>(rate * seconds); ++i)
            for (int c = 0; c < channels; ++c) {
                // The angle grows with the sample index and not with time, so the pitch follows
                // the rate. Each channel gets the same value, and 8000 stays well inside 16 bits.
                const auto v = static_cast<std::int16_t>(8000 * std::sin(i * 0.05));
                // Low byte first, the order in which the high byte then follows.
                b.push_back(static_cast<std::uint8_t>(v));
                b.push_back(static_cast<std::uint8_t>(v >> 8));
            }
        dir.Write(name, b);
    }
};

TEST_F(ScriptCommandProgram, NamesAndWordCountsMustMatchARow) {
    // Only the middle statement is wrong. The exact match below therefore also shows that the
    // SetDefaultQ lines before and after it cause no warning.
    const ProgramRun r =
        RunScript("SetDefaultQ(Y);\nMakeV(a, b, c, d, e, f, g);\nSetDefaultQ(C);\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Warning: Line 2: 'MakeV' with 7 arguments: Unknown function\n");
    // Eight words is a count that MakeV accepts, as the repacking test below shows, so only the
    // lower-case spelling can make this name unknown.
    const ProgramRun lower =
        RunScript("makev(v.str, strKOVA, out.str, x2, 15fps, 1, FALSE, FALSE);\n");
    EXPECT_EQ(lower.err, "Warning: Line 1: 'makev' with 8 arguments: Unknown function\n");
    EXPECT_FALSE(Exists("out.str"));
}

TEST_F(ScriptCommandProgram, MakeAvReportsEveryBadWordInWordOrderAndRunsNothing) {
    // The old content lets the test tell a file that was emptied from one that was never opened.
    dir.Write("out.str", {1, 2, 3});
    // The statement spans two lines, and its warnings carry the number of the line it starts on.
    // The third line is there to show that nothing more is reported once a statement has failed.
    const ProgramRun r = RunScript("MakeAv(v.str, strKOVA, s.xa, out.str,\n"
                                   "       x3, 14fps, 1, FALSE, TRUE, 37.8KHz, Stereo);\n"
                                   "SetDefaultQ(never);\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Reports(1, "MakeAv",
                             {"Undefined CD-ROM speed: x3", "Undefined frame rate: 14fps",
                              "Invalid value for ver1 compatible: TRUE"}));
    // The output was tested by creating it.
    EXPECT_TRUE(Exists("out.str"));
    // Creating the file cut it to nothing, so the three old bytes are lost even though the command
    // was refused for its words.
    EXPECT_TRUE(FileBytes("out.str").empty());
}

TEST_F(ScriptCommandProgram, MakeAvNamesAnOutputItCannotCreateInItsPlaceAmongTheWords) {
    // Every word of the group is looked at, the output's creation in its own place.
    const ProgramRun r = RunScript("MakeAv(v.str, str, s.xa, no/such/out.str, x1, 12fps, 3,\n"
                                   "       true, FALSE, 37.8khz, stereo);\n");
    EXPECT_EQ(r.status, 1);
    // Letter case counts in the words: true, 37.8khz and stereo are refused here, while the test
    // above passes 37.8KHz and Stereo without a warning. Neither v.str nor s.xa exists, yet no
    // message speaks of them.
    EXPECT_EQ(r.err, Reports(1, "MakeAv",
                             {"Unknown format name: str", "Cannot open no/such/out.str",
                              "Undefined frame rate: 12fps", "Bad number of channels: 3",
                              "Invalid value for leap sector: true", "Undefined frequency: 37.8khz",
                              "Undefined audio mode: stereo"}));
}

TEST_F(ScriptCommandProgram, AnStrWriterReportsItsOwnBadWordAfterCreatingItsFile) {
    RgbFrames(2, 48, 32, false);
    const ProgramRun r = RunScript("Rgb2Avi(f0000.rgb, 48, 32, in.avi, 15fps);\n"
                                   "Avi2strKovaV(in.avi, out.str, x3, 15fps, 1, 2, FALSE);\n"
                                   "SetDefaultQ(never);\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Reports(2, "Avi2strKovaV", {"Undefined CD-ROM speed: x3"}));
    // The output is there although the statement failed, because it is created before the speed
    // word is looked at.
    EXPECT_TRUE(Exists("out.str"));
}

TEST_F(ScriptCommandProgram, ALimitInSectorsBoundsEveryFrame) {
    // Noise makes the limit matter. A raw frame is 320 * 240 * 3 = 230400 bytes, and the limit of
    // three sectors leaves 3 * 2016 = 6048.
    RgbFrames(3, 320, 240, true);
    const ProgramRun r =
        RunScript("Rgb2Avi(f0000.rgb, 320, 240, in.avi, 15fps);\n"
                  "Avi2bsC(in.avi, out0000.bs, 3sectors, VariableFrameSize, 2);\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const char* name : {"out0000.bs", "out0001.bs", "out0002.bs"}) {
        SCOPED_TRACE(name);
        // A missing file and an empty one must both fail, so the size is checked from below as
        // well as against the limit.
        const std::size_t size = FileBytes(name).size();
        EXPECT_GT(size, 0u);
        EXPECT_LE(size, 3 * kPayload);
    }
    // The command follows the numbered outputs only as far as there are input frames, so three
    // frames must not leave a fourth file.
    EXPECT_FALSE(Exists("out0003.bs"));
}

TEST_F(ScriptCommandProgram, AviFilesKeepWholeFramesASecond) {
    RgbFrames(2, 48, 32, false);
    // Two UYVY frames of 48 x 32.
    dir.Write("y0000.yuv", std::vector<std::uint8_t>(48 * 32 * 2, 0x80));
    dir.Write("y0001.yuv", std::vector<std::uint8_t>(48 * 32 * 2, 0x90));
    // Both rates have a fraction, and the fraction is dropped, not rounded: 12.5 becomes 12 and
    // 16.7 becomes 16, where rounding would give 17.
    const ProgramRun r = RunScript("Rgb2Avi(f0000.rgb, 48, 32, rgb.avi, 12.5fps);\n"
                                   "Yuv2Avi(y0000.yuv, 48, 32, yuv.avi, 16.7fps);\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const auto& [name, fps] : {std::pair{"rgb.avi", 12u}, std::pair{"yuv.avi", 16u}}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> avi = FileBytes(name);
        // The end pointer is the tag plus four, which leaves the literal's closing zero out of the
        // search.
        const auto strh = std::search(avi.begin(), avi.end(), "strh", "strh" + 4);
        ASSERT_NE(strh, avi.end());
        // The tag and the chunk's length field take four bytes each, so the stream header's own
        // fields start 8 bytes after the tag.
        const std::size_t data = static_cast<std::size_t>(strh - avi.begin()) + 8;
        EXPECT_EQ(std::memcmp(&avi[data], "vids", 4), 0);
        // An AVI stream header gives its frame rate as the quotient of two fields, the scale at
        // offset 20 and the rate at offset 24.
        const std::uint32_t scale = Le32(avi, data + 20);
        const std::uint32_t rate = Le32(avi, data + 24);
        // This has to stop the test, since the next two lines divide by the scale.
        ASSERT_NE(scale, 0u);
        EXPECT_EQ(rate / scale, fps);
        // A remainder of zero proves a whole rate. The quotient alone would also be 12 for a
        // stored 12.5.
        EXPECT_EQ(rate % scale, 0u);
        EXPECT_EQ(Le32(avi, data + 32), 2u); // frames
    }
}

TEST_F(ScriptCommandProgram, Pcm2xaLooksAtTheXaWordsOnlyWhenThePcmWordsPass) {
    Pcm("in.pcm", 22050, 1, 0.5);
    // The XA words 99KHz and the second Quad are wrong as well, but only three warnings may come:
    // the Quad that is reported is the PCM one.
    ProgramRun r = RunScript("Pcm2xa(in.pcm, 8bit, 44.1kHz, Quad, out.xa, 99KHz, Quad);\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Reports(1, "Pcm2xa",
                             {"Invalid bits per sample: 8bit", "Invalid unit: 44.1kHz",
                              "Undefined audio mode: Quad"}));
    // With the PCM words put right, the same two XA words are now reported.
    r = RunScript("Pcm2xa(in.pcm, 16bit, 22.05khz, Mono, out.xa, 99KHz, Quad);\n");
    EXPECT_EQ(r.err,
              Reports(1, "Pcm2xa", {"Undefined frequency: 99KHz", "Undefined audio mode: Quad"}));
    // Neither refused call has created the output, unlike MakeAv above, which creates its file
    // while it checks the words.
    EXPECT_FALSE(Exists("out.xa"));

    r = RunScript("Pcm2xa(in.pcm, 16bit, 22.05khz, Mono, out.xa, 18.9KHz, Mono);\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::uint8_t> xa = FileBytes("out.xa");
    ASSERT_FALSE(xa.empty());
    // Only whole sectors may be written. The loop below relies on this when it reads bytes at
    // fixed places in each one.
    ASSERT_EQ(xa.size() % kSector, 0u);
    for (std::size_t at = 0; at < xa.size(); at += kSector) {
        EXPECT_TRUE(xa[at + 2] & 0x04);     // audio
        // In the coding byte of an XA subheader, bit 0 stands for stereo and bit 2 for 18.9 kHz.
        // The mask 0x05 keeps these two, so 0x04 means that the second is set and the first is
        // not.
        EXPECT_EQ(xa[at + 3] & 0x05, 0x04); // mono, 18.9 kHz
    }
}

TEST_F(ScriptCommandProgram, FrameSizeWordsThatDoNotFitAreRefused) {
    RgbFrames(1, 48, 32, false);
    struct Case {
        std::string width, height, text;
    };
    // The last case passes each single check: 65535 * 65535 is 4294836225, which still fits 32
    // bits unsigned. Three bytes a pixel make it 12884508675, which does not. The second height is
    // too large for 32 bits by itself, so it must not wrap to a small number.
    const Case cases[] = {
        {"70000", "32", "Invalid width: 70000"},
        {"48", "99999999999", "Invalid height: 99999999999"},
        // Each fits 16 bits, but the frame's byte count does not fit 32.
        {"65535", "65535", "Invalid frame size: 65535 x 65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ProgramRun r = RunScript("Rgb2strKovaC(f0000.rgb, " + c.width + ", " + c.height +
                                       ", out.str, 3sectors, VariableFrameSize, 2);\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, Reports(1, "Rgb2strKovaC", {c.text}));
        // The size is refused before the output is created.
        EXPECT_FALSE(Exists("out.str"));
    }
}

TEST_F(ScriptCommandProgram, ATargetThatIsItsOwnSourceIsRefusedUntouched) {
    RgbFrames(1, 48, 32, false);
    Pcm("in.pcm", 22050, 2, 0.1);
    // The contents are kept from before the loop, so damage done by any of the statements shows
    // up.
    const std::vector<std::uint8_t> rgb = FileBytes("f0000.rgb");
    const std::vector<std::uint8_t> pcm = FileBytes("in.pcm");
    // Each statement spells the same file in two ways: with ./ on the output, with ./ on the
    // input, and by going up and back down through the directory's own name. Comparing the words
    // as text would miss all three.
    const std::string statements[] = {
        "Rgb2bsC(f0000.rgb, 48, 32, ./f0000.rgb, 3sectors, VariableFrameSize, 2);",
        "Rgb2Avi(./f0000.rgb, 48, 32, f0000.rgb, 15fps);",
        "Pcm2xa(in.pcm, 16bit, 22.05khz, Stereo, ../" + dir.Path().filename().string() +
            "/in.pcm, 37.8KHz, Stereo);",
    };
    for (const std::string& s : statements) {
        SCOPED_TRACE(s);
        const ProgramRun r = RunScript(s + "\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("is the same file as input"), std::string::npos) << r.err;
        // Opening the output for writing would already have emptied the source, so the refusal has
        // to come before that.
        EXPECT_EQ(FileBytes("f0000.rgb"), rgb);
        EXPECT_EQ(FileBytes("in.pcm"), pcm);
    }
}

TEST_F(ScriptCommandProgram, SetQLastsForTheRestOfItsPassOnly) {
    RgbFrames(2, 64, 48, false);
    // Builds one SetQ statement with 64 values, 2 for the first and 60 for the others.
    std::string setq = "SetQ(Y";
    for (int i = 0; i < 64; ++i)
        setq += i == 0 ? ", 2" : ", 60";
    setq += ");\n";
    const std::string encode =
        "Rgb2strKovaC(f0000.rgb, 64, 48, %s, 10sectors, VariableFrameSize, 2);\n";
    // The %s is a plain marker that is replaced here with the output name, so the encode
    // statements differ in nothing else.
    auto Encode = [&](const std::string& out) {
        std::string s = encode;
        s.replace(s.find("%s"), 2, out);
        return s;
    };
    // Each stream is a temporary that is closed at the end of its statement, so the scripts are
    // complete on disk before the program starts.
    std::ofstream(dir / "a.scr") << Encode("a.str");
    std::ofstream(dir / "b.scr") << Encode("b1.str") << setq << Encode("b2.str");
    std::ofstream(dir / "c.scr") << Encode("c.str");
    // This separate run never sees a SetQ, so a.str is the measure for the other files.
    ProgramRun r = RunProgram(TOVIX_EXE_tovix, {"-s", "a.scr"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Both scripts run in one process, with c.scr after the one that changes the matrix. Only so
    // can c.str show whether the change is carried over.
    r = RunProgram(TOVIX_EXE_tovix, {"-s", "b.scr", "-s", "c.scr"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(FileBytes("a.str").empty());
    EXPECT_EQ(FileBytes("b1.str"), FileBytes("a.str"));
    EXPECT_NE(FileBytes("b2.str"), FileBytes("a.str")); // coarser matrix
    EXPECT_EQ(FileBytes("c.str"),
              FileBytes("a.str")); // the next script starts from the built-in one
}

TEST_F(ScriptCommandProgram, MakeVRepacksAVideoWithoutSound) {
    RgbFrames(3, 64, 48, false);
    // The first statement makes the video that the second one repacks, so the test needs no sample
    // file.
    const ProgramRun r =
        RunScript("Rgb2strKovaC(f0000.rgb, 64, 48, v.str, 2sectors, VariableFrameSize, 2);\n"
                  "MakeV(v.str, strKOVA, out.str, x2, 15fps, 1, FALSE, FALSE);\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::uint8_t> out = FileBytes("out.str");
    // 2048-byte sectors only (the first two words differ), frames 1 to 3 in order.
    ASSERT_GE(out.size(), 3 * 2048u);
    ASSERT_EQ(out.size() % 2048, 0u);
    // A 2336-byte XA sector starts with its four-byte subheader written twice, so equal words here
    // would mean that the subheaders were kept.
    EXPECT_NE(Le32(out, 0), Le32(out, 4));
    std::uint32_t lastFrame = 0;
    for (std::size_t at = 0; at < out.size(); at += 2048) {
        EXPECT_EQ(out[at] | out[at + 1] << 8, 0x0160);
        const std::uint32_t frame = Le32(out, at + 8);
        // A frame can take several sectors, so its number may repeat or go up by one: 1, 1, 2, 3
        // passes, while 1, 3 fails at the 3.
        EXPECT_TRUE(frame == lastFrame || frame == lastFrame + 1) << at;
        lastFrame = frame;
    }
    // As no step is larger than one, ending at 3 proves that frames 1 and 2 were there too.
    EXPECT_EQ(lastFrame, 3u);
}

// The annotated example of the README's "Converting media" section, over the
// sample media and a TIM title and raw PCM of the test's own.
TEST_F(ScriptCommandProgram, TheReadmeExampleRunsWithoutAWarning) {
    const std::string readme = ReadText(std::string(TOVIX_SOURCE_DIR) + "/README.md");
    const std::size_t section = readme.find("## Converting media");
    ASSERT_NE(section, std::string::npos);
    // The section's second shell block is the script.
    std::size_t at = readme.find("```sh\n", section);
    ASSERT_NE(at, std::string::npos);
    // Searching from at + 1 steps past the first block's opening fence, which would otherwise be
    // found again.
    at = readme.find("```sh\n", at + 1);
    ASSERT_NE(at, std::string::npos);
    // The opening fence is six characters long with its line break, and the script starts right
    // after it.
    at += 6;
    const std::string script = readme.substr(at, readme.find("```", at) - at);
    // Guards against taking the wrong block if the section is rearranged.
    ASSERT_NE(script.find("Pack4ch"), std::string::npos);

    // The README script reads these media by name, so they must be in the test's directory before
    // it runs.
    ASSERT_EQ(MakeSamplesIn(dir.Path(), 1).status, 0);
    Pcm("voice.pcm", 22050, 1, 0.5);
    // A 16-bit TIM of 16 x 8 pixels without colour table: its pixel block is 268 bytes.
    std::vector<std::uint8_t> tim = {0x10, 0, 0, 0, 2, 0, 0,  0, 0x0C, 0x01,
                                     0,    0, 0, 0, 0, 0, 16, 0, 8,    0};
    // 128 pixels of two bytes are 256 bytes, and the block's own 12 header bytes make 268. The
    // picture size, this loop and the length in the header must change together.
    for (int i = 0; i < 16 * 8; ++i) {
        tim.push_back(static_cast<std::uint8_t>(i));
        tim.push_back(static_cast<std::uint8_t>(i >> 3));
    }
    dir.Write("title0000.tim", tim);

    const ProgramRun r = RunScript(script);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // These names come from the README script, so renaming an output there means changing this
    // list.
    for (const char* out : {"movie.str", "clip_a.str", "clip.str", "clip0000.bs", "title0000.bs",
                            "clip_v.str", "tone.xa", "voice.xa", "clip_av.str", "pack.str"}) {
        SCOPED_TRACE(out);
        EXPECT_FALSE(FileBytes(out).empty());
    }
}

} // namespace

#endif
