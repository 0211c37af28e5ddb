// Sources that are damaged, cut short or not files at all, as a user meets them
// with `tovix -s`: every loss fails the run with a message that names the file,
// nothing is ever waited on, and what was written before the loss stays.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/avi_writer.h"
#include "platform/riff_bytes.h"
#include "script_command_program.h"

#ifdef TOVIX_EXE_tovix

namespace {

constexpr unsigned kTimeoutSeconds = 20;
constexpr int kWidth = 32, kHeight = 16;
constexpr std::size_t kRgbFrame = kWidth * kHeight * 3;
constexpr std::size_t kStrSector = 2048;

using Bytes = std::vector<std::uint8_t>;

// The number of the last frame of an STR stream of either sector form, 0 when it
// has none.
std::uint32_t LastStrFrame(const Bytes& str) {
    const bool raw = str.size() >= 8 && LoadLe32(str.data()) == LoadLe32(str.data() + 4);
    const std::size_t sector = raw ? 2336 : kStrSector;
    const std::size_t header = raw ? 8 : 0;
    std::uint32_t last = 0;
    for (std::size_t at = 0; at + header + 32 <= str.size(); at += sector) {
        // Sound sectors and fillers of the 2336-byte form carry no frame.
        if (raw && ((str[at + 2] & 0x04) != 0 || (str[at + 2] == 0 && str[at + 3] == 0)))
            continue;
        last = LoadLe32(str.data() + at + header + 8);
    }
    return last;
}

// An AVI of kWidth x kHeight frames, uncompressed, cut into one chunk a frame.
struct AviFixture {
    int frames = 6;
    std::uint16_t bits = 24;
    int soundSeconds = 0; // of 16-bit sound, none when 0
    std::uint32_t rate = 22050;
    std::uint16_t channels = 1;
    std::uint16_t soundFormatBytes = 16; // a longer record ends in zeros
    int held = -1; // this frame is a chunk of no bytes, which holds the frame before it
};

void WriteAvi(const std::string& path, const AviFixture& a) {
    const int frames = a.frames, soundSeconds = a.soundSeconds, held = a.held;
    const std::uint16_t bits = a.bits, channels = a.channels;
    const std::uint32_t rate = a.rate;
    AviWriter w(path);
    AviStreamInfo video;
    video.type = streamtypeVIDEO;
    video.scale = 1;
    video.rate = 15;
    const int v = w.CreateStream(video);
    LeWriter f;
    f.U32(40);
    f.U32(kWidth);
    f.U32(kHeight);
    f.U16(1);
    f.U16(bits);
    f.Zeros(24);
    w.SetFormat(v, f.Bytes());
    int s = -1;
    const std::uint32_t block = 2u * channels;
    if (soundSeconds > 0) {
        AviStreamInfo audio;
        audio.type = streamtypeAUDIO;
        audio.scale = 1;
        audio.rate = rate;
        audio.sampleSize = block;
        s = w.CreateStream(audio);
        LeWriter format;
        format.U16(1);
        format.U16(channels);
        format.U32(rate);
        format.U32(rate * block);
        format.U16(static_cast<std::uint16_t>(block));
        format.U16(16);
        format.Zeros(a.soundFormatBytes - 16u);
        w.SetFormat(s, format.Bytes());
    }
    const std::size_t frameBytes = kHeight * ((kWidth * bits / 8 + 3) & ~3u);
    const std::uint32_t samplesPerFrame =
        rate * static_cast<std::uint32_t>(soundSeconds) / static_cast<std::uint32_t>(frames);
    for (int n = 0; n < frames; ++n) {
        w.Write(v, static_cast<std::uint32_t>(n), 1,
                Bytes(n == held ? 0 : frameBytes, static_cast<std::uint8_t>(n * 30)),
                n == held ? 0 : AVIIF_KEYFRAME);
        if (soundSeconds > 0) {
            Bytes samples(std::size_t{samplesPerFrame} * block);
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<std::uint8_t>((i * 31 >> 3) + n);
            w.Write(s, static_cast<std::uint32_t>(n) * samplesPerFrame, samplesPerFrame, samples,
                    0);
        }
    }
    EXPECT_EQ(w.Close(), AviStatus::Ok);
}

// A RIFF WAVE file of 16-bit PCM; dataSize and riffSize replace the true sizes when
// given.
Bytes Wave(std::uint16_t channels, std::uint32_t rate, std::size_t dataBytes,
           std::int64_t dataSize = -1, std::int64_t riffSize = -1) {
    LeWriter w;
    for (char c : std::string("RIFF"))
        w.U8(static_cast<std::uint8_t>(c));
    w.U32(riffSize < 0 ? static_cast<std::uint32_t>(36 + dataBytes)
                       : static_cast<std::uint32_t>(riffSize));
    for (char c : std::string("WAVEfmt "))
        w.U8(static_cast<std::uint8_t>(c));
    w.U32(16);
    w.U16(1);
    w.U16(channels);
    w.U32(rate);
    w.U32(rate * channels * 2);
    w.U16(static_cast<std::uint16_t>(channels * 2));
    w.U16(16);
    for (char c : std::string("data"))
        w.U8(static_cast<std::uint8_t>(c));
    w.U32(dataSize < 0 ? static_cast<std::uint32_t>(dataBytes)
                       : static_cast<std::uint32_t>(dataSize));
    Bytes b = w.Bytes();
    for (std::size_t i = 0; i < dataBytes; ++i)
        b.push_back(static_cast<std::uint8_t>(i * 13));
    return b;
}

// Where id first stands in the file.
std::size_t Find(const Bytes& b, const char* id) {
    return static_cast<std::size_t>(std::search(b.begin(), b.end(), id, id + 4) - b.begin());
}

// A 16-bit TIM of kWidth x kHeight pixels without colour table.
Bytes Tim16() {
    Bytes tim = {0x10, 0, 0, 0, 2, 0, 0, 0};
    const std::uint32_t block = 12 + kWidth * kHeight * 2;
    for (int i = 0; i < 4; ++i)
        tim.push_back(static_cast<std::uint8_t>(block >> (8 * i)));
    tim.insert(tim.end(), {0, 0, 0, 0, kWidth, 0, kHeight, 0});
    for (int i = 0; i < kWidth * kHeight; ++i)
        tim.insert(tim.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 4)});
    return tim;
}

class DamagedSources : public ScriptProgramTest {
protected:
    ProgramRun RunScriptWithin(const std::string& text) {
        std::ofstream(dir / "job.scr", std::ios::binary) << text;
        return RunProgramIn(dir.Path(), TOVIX_EXE_tovix, {"-s", "job.scr"}, StandardHandles::Normal,
                            kTimeoutSeconds);
    }
};

// A FIFO, a directory and a device as the input of every kind of command: "Cannot
// open" at once, exit status 1, never a wait for a writer.
TEST_F(DamagedSources, InputsThatAreNoRegularFilesAreRefusedAtOnce) {
    ASSERT_EQ(::mkfifo((dir / "fifo0000.rgb").c_str(), 0644), 0);
    std::filesystem::create_directory(dir / "dir0000.rgb");
    const std::string commands[] = {
        "Rgb2strKovaV(%s, 16, 16, out.str, x2, 15fps, 1, 2, FALSE);",
        "Yuv2Avi(%s, 16, 16, out.avi, 15fps);",
        "Tim2bsC(%s, out0000.bs, 3sectors, FixedFrameSize, 2);",
        "Avi2strKovaV(%s, out.str, x2, 15fps, 1, 2, FALSE);",
        "Wav2xa(%s, out.xa, 37.8KHz, Stereo);",
        "Pcm2xa(%s, 16bit, 22.05khz, Mono, out.xa, 18.9KHz, Mono);",
        "MakeV(%s, strKOVA, out.str, x2, 15fps, 1, FALSE, FALSE);",
        "Pack1ch(out.str, TRUE, %s, 0, 0, 0);",
    };
    for (const std::string input : {"fifo0000.rgb", "dir0000.rgb", "/dev/zero"}) {
        for (std::string command : commands) {
            command.replace(command.find("%s"), 2, input);
            SCOPED_TRACE(command);
            const ProgramRun r = RunScriptWithin(command + "\n");
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("Cannot open"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(input), std::string::npos) << r.err;
        }
    }
    // A file that cannot be read gets its reader's message.
    if (::geteuid() != 0) {
        dir.Write("locked.wav", Wave(2, 22050, 400));
        std::filesystem::permissions(dir / "locked.wav", std::filesystem::perms::none);
        const ProgramRun r = RunScriptWithin("Wav2xa(locked.wav, out.xa, 37.8KHz, Stereo);\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Warning: Cannot open \"locked.wav\"\n");
        EXPECT_FALSE(Exists("out.xa"));
    }
    // The script itself.
    for (const std::string script : {"fifo0000.rgb", "dir0000.rgb"}) {
        const ProgramRun r = RunProgramIn(dir.Path(), TOVIX_EXE_tovix, {"-s", script},
                                          StandardHandles::Normal, kTimeoutSeconds);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Cannot open " + script);
    }
}

// Frame sequences with a frame that is short, empty, missing, a directory or too
// small for the size given: the run fails naming that frame's file, and the frames
// before it stay in the output.
TEST_F(DamagedSources, ASequenceThatGivesOutBeforeItsEndFailsAtThatFrame) {
    struct Case {
        const char* what;
        std::string extension;        // of the five frames f0000 ... f0004
        std::function<void()> damage; // done to them
        const char* source;           // the command's source part
        int framesKept;               // in out.str
        std::string message;          // in standard error
    };
    const std::string rgb = "Rgb2strKovaC(f0000.rgb, 32, 16, ";
    const std::string yuv = "Yuv2strKovaC(f0000.yuv, 32, 16, ";
    const std::string tim = "Tim2strKovaC(f0000.tim, ";
    const auto cut = [this](const std::string& name, std::size_t size) {
        std::filesystem::resize_file(dir / name, size);
    };
    const Case cases[] = {
        {"first frame short", ".rgb", [&] { cut("f0000.rgb", kRgbFrame - 1); }, rgb.c_str(), 0,
         "frame 1 of 5 cannot be read from f0000.rgb; frames written to out.str: 0"},
        {"middle frame short", ".rgb", [&] { cut("f0002.rgb", 100); }, rgb.c_str(), 2,
         "frame 3 of 5 cannot be read from f0002.rgb; frames written to out.str: 2"},
        {"middle frame empty", ".rgb", [&] { cut("f0002.rgb", 0); }, rgb.c_str(), 2,
         "frame 3 of 5 cannot be read from f0002.rgb (it is empty)"},
        {"middle frame missing", ".rgb", [&] { std::filesystem::remove(dir / "f0003.rgb"); },
         rgb.c_str(), 3, "frame 4 of 5 cannot be read from f0003.rgb (it is missing)"},
        {"middle frame a directory", ".rgb",
         [&] {
             std::filesystem::remove(dir / "f0001.rgb");
             std::filesystem::create_directory(dir / "f0001.rgb");
         },
         rgb.c_str(), 1, "frame 2 of 5 cannot be read from f0001.rgb (it is not a regular file)"},
        {"size larger than the file", ".rgb", [] {}, "Rgb2strKovaC(f0000.rgb, 64, 16, ", 0,
         "frame 1 of 5 cannot be read from f0000.rgb"},
        {"uyvy middle frame short", ".yuv", [&] { cut("f0003.yuv", 2 * kWidth * kHeight - 2); },
         yuv.c_str(), 3, "frame 4 of 5 cannot be read from f0003.yuv"},
        {"uyvy size larger than the file", ".yuv", [] {}, "Yuv2strKovaC(f0000.yuv, 32, 32, ", 0,
         "frame 1 of 5 cannot be read from f0000.yuv"},
        {"tim middle frame short", ".tim", [&] { cut("f0001.tim", 200); }, tim.c_str(), 1,
         "frame 2 of 5 cannot be read from f0001.tim"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int n = 0; n < 5; ++n) {
            const std::string name = SequenceFile("f", n, c.extension);
            if (c.extension == ".tim")
                dir.Write(name, Tim16());
            else
                dir.Write(name, Bytes(c.extension == ".rgb" ? kRgbFrame : 2 * kWidth * kHeight,
                                      static_cast<std::uint8_t>(n * 40)));
        }
        c.damage();
        const ProgramRun r =
            RunScriptWithin(std::string(c.source) + "out.str, 2sectors, VariableFrameSize, 2);\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Warning: Video job failed: " + c.message), std::string::npos)
            << r.err;
        EXPECT_EQ(LastStrFrame(FileBytes("out.str")), static_cast<std::uint32_t>(c.framesKept));
        for (int n = 0; n < 5; ++n)
            std::filesystem::remove(dir / SequenceFile("f", n, c.extension));
    }
}

// AVI files that lost frames fail at the first lost one; a whole file without its
// index converts as before.
TEST_F(DamagedSources, AnAviThatLostFramesFailsAndOneWithoutIndexConverts) {
    const std::string encode = "Avi2strKovaC(in.avi, out.str, 2sectors, VariableFrameSize, 2);\n";
    WriteAvi(dir / "whole.avi", {});
    const Bytes whole = FileBytes("whole.avi");
    const std::size_t frameBytes = kHeight * kWidth * 3;
    const std::size_t frame4 = Find(whole, "movi") + 4 + 3 * (8 + frameBytes);

    struct Case {
        const char* what;
        Bytes file;
        int status;
        int framesKept;
        std::string message; // "" when standard error stays empty
    };
    Bytes noIndex(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(Find(whole, "idx1")));
    StoreLe32(noIndex.data() + 4, static_cast<std::uint32_t>(noIndex.size() - 8));
    Bytes pastEnd = whole;
    const std::size_t idx1 = Find(whole, "idx1") + 8;
    StoreLe32(pastEnd.data() + idx1 + 2 * 16 + 8, 0x7FFFFFF0); // entry of frame 3
    Bytes deep = whole;
    StoreLe16(deep.data() + Find(whole, "strf") + 8 + 14, 12);
    // Headers that do not describe the frames stored: every chunk is 1536 bytes.
    const auto patched = [&](const char* chunk, std::size_t at, std::uint32_t value, int width) {
        Bytes b = whole;
        const std::size_t where = Find(whole, chunk) + 8 + at;
        if (width == 2)
            StoreLe16(b.data() + where, static_cast<std::uint16_t>(value));
        else
            StoreLe32(b.data() + where, value);
        return b;
    };
    const Bytes narrow = patched("strf", 4, 1, 4);
    const Bytes shallow = patched("strf", 14, 16, 2);
    // The stream header promises 9 frames, the file holds 6.
    const Bytes promised = patched("strh", 32, 9, 4);
    // The movi offsets count from the movi list, and frame 1's chunk id is garbled.
    Bytes garbled = whole;
    garbled[Find(whole, "movi") + 4] = 'x';
    // An idx1 that lists 3 of the 6 frames that the movi list holds.
    Bytes shortIndex(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(idx1 + 3 * 16));
    StoreLe32(shortIndex.data() + idx1 - 4, 3 * 16);
    StoreLe32(shortIndex.data() + 4, static_cast<std::uint32_t>(shortIndex.size() - 8));
    WriteAvi(dir / "held.avi", {.held = 3});
    const Case cases[] = {
        {"cut inside frame 4", Bytes(whole.begin(), whole.begin() + frame4 + 20), 1, 3,
         "frame 4 of 6 cannot be read from in.avi; frames written to out.str: 3"},
        {"index entry past the end", pastEnd, 1, 2,
         "in.avi: index entry 2 of stream 0 points outside the file"},
        {"depth that cannot be converted", deep, 1, 0, "Bad color depth: 12 bits"},
        {"width 1 in the header", narrow, 1, 0,
         "in.avi: Frame 0 holds 1536 bytes, not the 64 bytes of a 1 x 16 frame of 24 bits"},
        {"16 bits in the header", shallow, 1, 0,
         "in.avi: Frame 0 holds 1536 bytes, not the 1024 bytes of a 32 x 16 frame of 16 bits"},
        {"more frames in the header than in the file", promised, 1, 6,
         "in.avi: chunk 6 of stream 0 is missing: the file holds 6 of the 9 its header gives"},
        {"garbled chunk id of frame 1", garbled, 1, 0,
         "in.avi: index entry 0 of stream 0 does not point at its chunk"},
        {"idx1 short of the movi list", shortIndex, 0, 6, ""},
        {"a chunk of no bytes holds a frame", FileBytes("held.avi"), 0, 6, ""},
        {"no index", noIndex, 0, 6, ""},
        {"whole", whole, 0, 6, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("in.avi", c.file);
        // With one thread, and with threads that read the frames they encode ahead.
        std::string said[2];
        Bytes written[2];
        for (const int many : {0, 1}) {
            setenv("TOVIX_THREADS", many ? "4" : "1", 1);
            std::filesystem::remove(dir / "out.str");
            const ProgramRun r = RunScriptWithin(encode);
            unsetenv("TOVIX_THREADS");
            EXPECT_EQ(r.status, c.status) << many;
            if (c.message.empty()) {
                EXPECT_EQ(r.err, "");
            } else {
                EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
                EXPECT_NE(r.err.find("Video job failed"), std::string::npos) << r.err;
            }
            said[many] = r.err;
            written[many] = FileBytes("out.str");
            EXPECT_EQ(LastStrFrame(written[many]), static_cast<std::uint32_t>(c.framesKept));
        }
        EXPECT_EQ(said[1], said[0]);
        EXPECT_EQ(written[1], written[0]);
    }

    // A sound track at a rate no sound has makes the file unusable, as any sound
    // track that cannot be converted does.
    WriteAvi(dir / "in.avi", {.soundSeconds = 1});
    Bytes rate = FileBytes("in.avi");
    const std::size_t soundFormat =
        Find(Bytes(rate.begin() + Find(rate, "strf") + 4, rate.end()), "strf") +
        Find(rate, "strf") + 4;
    StoreLe32(rate.data() + soundFormat + 8 + 4, 4000000000u);
    dir.Write("in.avi", rate);
    const ProgramRun r = RunScriptWithin(encode);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\"in.avi\": a sample rate of 4000000000 Hz cannot be converted"),
              std::string::npos)
        << r.err;
}

// Refusals that once ended the run with status 1 and nothing said: each now names
// the file and the reason; what either build accepts still converts.
TEST_F(DamagedSources, RefusedSoundFormatsSayWhy) {
    const std::string encode =
        "Avi2strKovaAv(in.avi, out.str, x2, 15fps, 1, 2, FALSE, 37.8KHz, Stereo);\n";
    std::ofstream(dir / "job.scr") << encode;
    struct Case {
        const char* program;
        std::uint16_t soundFormatBytes;
        std::string message; // "" when the run converts
    };
    const Case cases[] = {
        {TOVIX_EXE_vantrel, 18,
         "in.avi: The sound format takes 18 bytes, more than the 16 this "
         "program reads"},
        {TOVIX_EXE_vantrel, 16, ""},
        {TOVIX_EXE_tovix, 18, ""},
        {TOVIX_EXE_tovix, 50,
         "in.avi: The sound format takes 50 bytes, more than the 18 this "
         "program reads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + ", " + std::to_string(c.soundFormatBytes));
        WriteAvi(dir / "in.avi", {.soundSeconds = 1, .soundFormatBytes = c.soundFormatBytes});
        const ProgramRun r = RunProgramIn(dir.Path(), c.program, {"-s", "job.scr"},
                                          StandardHandles::Normal, kTimeoutSeconds);
        EXPECT_EQ(r.status, c.message.empty() ? 0 : 1);
        if (c.message.empty())
            EXPECT_EQ(r.err, "");
        else
            EXPECT_NE(r.err.find("Warning: " + c.message + "\n"), std::string::npos) << r.err;
    }
}

// Sound that is cut short, holds no whole sample or claims a rate of 0 fails the
// job; a stream-written WAV whose sizes were never filled in converts.
TEST_F(DamagedSources, SoundThatIsCutShortOrEmptyFailsAndStreamedSoundConverts) {
    const Bytes whole = Wave(2, 22050, 40000);
    struct Case {
        const char* what;
        const char* input;
        Bytes file;
        int status;
        std::string message; // "" when standard error stays empty
        bool xaWritten;      // out.xa exists and is not empty
    };
    const Case cases[] = {
        {"cut WAV", "in.wav", Bytes(whole.begin(), whole.begin() + 20000), 1,
         "Sound job failed: in.wav ends after 19956 of 40000 sound bytes", true},
        {"WAV data chunk of 0 bytes", "in.wav", Wave(2, 22050, 0), 1,
         "Sound job failed: in.wav holds no sound", false},
        {"WAV data chunk of 1 byte", "in.wav", Wave(1, 22050, 1), 1,
         "Sound job failed: in.wav holds no sound", false},
        {"WAV sample rate 0", "in.wav", Wave(2, 0, 4000), 1,
         "\"in.wav\": a sample rate of 0 Hz cannot be converted", false},
        {"WAV of 5 channels", "in.wav", Wave(5, 22050, 4000), 1,
         "\"in.wav\": 5 sound channels; only mono and stereo sound can be converted", false},
        {"raw PCM of 0 bytes", "in.pcm", Bytes{}, 1, "Sound job failed: in.pcm holds no sound",
         false},
        {"raw PCM of 1 byte", "in.pcm", Bytes{7}, 1, "Sound job failed: in.pcm holds no sound",
         false},
        {"streamed WAV", "in.wav", Wave(2, 22050, 40000, 0xFFFFFFFF, 0xFFFFFFFF), 0, "", true},
        {"whole WAV", "in.wav", whole, 0, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write(c.input, c.file);
        std::filesystem::remove(dir / "out.xa");
        const std::string statement =
            std::string(c.input) == "in.wav"
                ? "Wav2xa(in.wav, out.xa, 37.8KHz, Stereo);\n"
                : "Pcm2xa(in.pcm, 16bit, 22.05khz, Mono, out.xa, 18.9KHz, Mono);\n";
        const ProgramRun r = RunScriptWithin(statement);
        EXPECT_EQ(r.status, c.status);
        if (c.message.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find("Warning: " + c.message), std::string::npos) << r.err;
        }
        EXPECT_EQ(Exists("out.xa") && !FileBytes("out.xa").empty(), c.xaWritten);
    }
    // The same sound through the stream-written file and the whole one.
    dir.Write("in.wav", whole);
    ASSERT_EQ(RunScriptWithin("Wav2xa(in.wav, a.xa, 37.8KHz, Stereo);\n").status, 0);
    dir.Write("in.wav", Wave(2, 22050, 40000, 0xFFFFFFFF, 0xFFFFFFFF));
    ASSERT_EQ(RunScriptWithin("Wav2xa(in.wav, b.xa, 37.8KHz, Stereo);\n").status, 0);
    EXPECT_EQ(FileBytes("a.xa"), FileBytes("b.xa"));
}

// The interleave and pack commands with inputs shorter than one sector or cut
// inside a frame: each fails naming its file. Sound without a whole XA sector
// interleaves the video with fillers, and an empty pack input is a channel that
// ends at once: neither is damage.
TEST_F(DamagedSources, CutInterleaveInputsFailWhileEmptySoundAndPackInputsEndAtOnce) {
    // Noise, so that every frame fills most of its three sectors.
    std::uint32_t noise = 1;
    for (int n = 0; n < 4; ++n) {
        Bytes frame(64 * 48 * 3);
        for (std::uint8_t& b : frame)
            b = static_cast<std::uint8_t>((noise = noise * 1103515245 + 12345) >> 16);
        dir.Write(SequenceFile("f", n, ".rgb"), frame);
    }
    // Four frames of three sectors each from the frame files first, second ...
    const auto encode = [this](const std::string& first, const std::string& size,
                               const std::string& out) {
        EXPECT_EQ(RunScriptWithin("Rgb2strKovaC(" + first + ", " + size + ", " + out +
                                  ", 3sectors, FixedFrameSize, 2);\n")
                      .status,
                  0);
        Bytes str = FileBytes(out);
        EXPECT_EQ(str.size(), 4 * 3 * kStrSector);
        return str;
    };
    const Bytes video = encode("f0000.rgb", "64, 48", "v.str");
    dir.Write("cut.str", Bytes(video.begin(), video.begin() + 7 * kStrSector + 100));
    // Flat frames whose data fits the first of their three sectors: a cut in the
    // padding loses no frame data, yet the file ends before the frame does.
    for (int n = 0; n < 4; ++n)
        dir.Write(SequenceFile("g", n, ".rgb"), Bytes(16 * 16 * 3, static_cast<std::uint8_t>(n)));
    const Bytes flat = encode("g0000.rgb", "16, 16", "flat.str");
    ASSERT_FALSE(HasFailure());
    ASSERT_LT(flat[12] | flat[13] << 8, 2016); // frame 1's size
    dir.Write("sector.str", Bytes(flat.begin(), flat.begin() + kStrSector));
    dir.Write("half.str", Bytes(flat.begin(), flat.begin() + 7 * kStrSector));
    dir.Write("tiny.str", Bytes(video.begin(), video.begin() + 100));
    dir.Write("empty.xa");
    dir.Write("short.xa", Bytes(2000, 0));
    dir.Write("empty.dat");
    const std::string makeV = "MakeV(%s, strKOVA, out.str, x2, 15fps, 1, FALSE, FALSE);";
    const std::string makeAv =
        "MakeAv(v.str, strKOVA, %s, out.str, x2, 15fps, 1, FALSE, FALSE, 37.8KHz, Stereo);";
    const std::string makeAvOf =
        "MakeAv(%s, strKOVA, one.xa, out.str, x2, 15fps, 1, FALSE, FALSE, 37.8KHz, Stereo);";
    dir.Write("one.xa", Bytes(2336, 0));
    const std::string pack = "Pack2ch(out.str, TRUE, v.str, 1, 0, 0, %s, 2, 0, 0);";
    struct Case {
        std::string statement, input;
        std::string message; // "" when the statement succeeds without a word
        int framesKept = -1; // in out.str, when it is checked
    };
    const Case cases[] = {
        {makeV, "cut.str",
         "Interleave job failed: frame 3 of 3 cannot be read from cut.str; frames written "
         "to out.str: 2",
         2},
        {makeV, "sector.str",
         "Interleave job failed: frame 1 of 1 cannot be read from sector.str; frames written "
         "to out.str: 0",
         0},
        {makeV, "half.str",
         "Interleave job failed: frame 3 of 3 cannot be read from half.str; frames written "
         "to out.str: 2",
         2},
        {makeAvOf, "half.str",
         "Interleave job failed: frame 3 of 3 cannot be read from half.str; frames written "
         "to out.str: 2",
         2},
        {makeV, "tiny.str", "Not str format: tiny.str"},
        {makeAv, "empty.xa", "", 4},
        {makeAv, "short.xa", "", 4},
        {pack, "empty.dat", ""},
    };
    for (Case c : cases) {
        c.statement.replace(c.statement.find("%s"), 2, c.input);
        SCOPED_TRACE(c.statement);
        const ProgramRun r = RunScriptWithin(c.statement + "\n");
        if (c.message.empty()) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("Warning: " + c.message), std::string::npos) << r.err;
        }
        if (c.framesKept >= 0) {
            EXPECT_EQ(LastStrFrame(FileBytes("out.str")), static_cast<std::uint32_t>(c.framesKept));
        }
        std::filesystem::remove(dir / "out.str");
    }
    EXPECT_EQ(FileBytes("v.str"), video);
}

// Every file in the directory with its bytes.
std::map<std::string, Bytes> Contents(const std::filesystem::path& directory) {
    std::map<std::string, Bytes> files;
    for (const auto& e : std::filesystem::directory_iterator(directory))
        if (e.is_regular_file())
            files[e.path().filename().string()] = ReadBytes(e.path().string());
    return files;
}

// Starts tovix -s script in directory without waiting; its outputs go to
// <script>.out and <script>.err.
pid_t StartScript(const std::filesystem::path& directory, const std::string& script) {
    return StartProgramIn(
        directory, TOVIX_EXE_tovix, {"-s", script}, (directory / (script + ".out")).string(),
        (directory / (script + ".err")).string(), StandardHandles::Normal, kTimeoutSeconds * 3);
}

int ExitStatus(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -100 - WTERMSIG(status);
}

// Temporary files and outputs still being written, by their names.
std::vector<std::string> TemporaryFilesIn(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(directory))
        if (e.path().filename().string().find("tovxtmp") != std::string::npos)
            names.push_back(e.path().filename().string());
    return names;
}

// Eight video-with-sound runs at once in one directory: each keeps its temporary
// files to itself, and every output is the one a run alone makes.
TEST_F(DamagedSources, VideoWithSoundRunsSideBySideNeverMix) {
    WriteAvi(dir / "in.avi", {.soundSeconds = 1});
    const auto job = [](const std::string& out) {
        return "Avi2strKovaAv(in.avi, " + out + ", x2, 15fps, 1, 2, FALSE, 37.8KHz, Stereo);\n";
    };
    ASSERT_EQ(RunScriptWithin(job("alone.str")).status, 0);
    const Bytes alone = FileBytes("alone.str");
    ASSERT_GT(alone.size(), 2336u);

    constexpr int kRuns = 8;
    std::vector<pid_t> runs;
    for (int k = 0; k < kRuns; ++k) {
        const std::string script = "run" + std::to_string(k) + ".scr";
        std::ofstream(dir / script) << job("out" + std::to_string(k) + ".str");
        runs.push_back(StartScript(dir.Path(), script));
    }
    for (int k = 0; k < kRuns; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ExitStatus(runs[static_cast<std::size_t>(k)]), 0);
        EXPECT_EQ(ReadText(dir / ("run" + std::to_string(k) + ".scr.err")), "");
        EXPECT_EQ(FileBytes("out" + std::to_string(k) + ".str"), alone);
    }
    EXPECT_TRUE(TemporaryFilesIn(dir.Path()).empty());
}

// A run interrupted while its temporary files exist removes them, leaves nothing
// under its output's name, and ends by the signal.
TEST_F(DamagedSources, AnInterruptedRunLeavesNoTemporaryFiles) {
    // Two minutes of stereo sound behind three frames: the sound step takes a while.
    WriteAvi(dir / "long.avi", {.frames = 3, .soundSeconds = 120, .rate = 44100, .channels = 2});
    std::ofstream(dir / "long.scr")
        << "Avi2strKovaAv(long.avi, out.str, x2, 15fps, 1, 2, FALSE, 37.8KHz, Stereo);\n";
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // On a busy machine the run may end before the signal reaches it; such a run
        // must be whole and tidy too, and another is tried.
        bool interrupted = false;
        for (int attempt = 0; attempt < 10 && !interrupted; ++attempt) {
            const pid_t run = StartScript(dir.Path(), "long.scr");
            bool seen = false;
            for (int i = 0; i < 20000 && !seen; ++i) {
                seen = !TemporaryFilesIn(dir.Path()).empty() || HoldsUnnamedFileIn(run, dir.Path());
                if (!seen)
                    usleep(500);
            }
            ASSERT_TRUE(seen) << "the run never made its temporary files";
            kill(run, signal);
            const int status = ExitStatus(run);
            EXPECT_TRUE(TemporaryFilesIn(dir.Path()).empty()) << "exit status " << status;
            interrupted = status != 0;
            if (interrupted) {
                EXPECT_EQ(status, -100 - signal);
                EXPECT_FALSE(Exists("out.str"));
            }
        }
        EXPECT_TRUE(interrupted) << "no run was interrupted while its temporary files existed";
    }
}

// No output may be any file the statement reads: a frame of a numbered input (not
// only the one named), any file a numbered output would write, the script that
// runs, any input of a pack. Each is refused before anything is written, and every
// file stays as it was.
TEST_F(DamagedSources, NoOutputOverwritesAnythingTheStatementReads) {
    for (int n = 0; n < 5; ++n)
        dir.Write(SequenceFile("f", n, ".rgb"), Bytes(kRgbFrame, static_cast<std::uint8_t>(n)));
    for (int n = 0; n < 3; ++n)
        dir.Write(SequenceFile("v", n, ".bs"), Bytes(100, static_cast<std::uint8_t>(n)));
    dir.Write("a.dat", Bytes(2048, 1));
    dir.Write("b.dat", Bytes(2048, 2));
    dir.Write("in.wav", Wave(2, 22050, 4000));
    struct Case {
        std::string statement, message;
    };
    const Case cases[] = {
        {"Rgb2strKovaC(f0000.rgb, 32, 16, f0003.rgb, 3sectors, VariableFrameSize, 2);",
         "Output f0003.rgb is the same file as input f0003.rgb"},
        {"Rgb2bsC(f0000.rgb, 32, 16, f0002.rgb, 3sectors, VariableFrameSize, 2);",
         "Output f0002.rgb is the same file as input f0002.rgb"},
        // Frames f0002 to f0004 in, f0000 to f0002 out: the third output frame is the
        // first input frame.
        {"Rgb2bsC(f0002.rgb, 32, 16, f0000.rgb, 3sectors, VariableFrameSize, 2);",
         "Output f0002.rgb is the same file as input f0002.rgb"},
        {"Rgb2Avi(f0000.rgb, 32, 16, ./f0004.rgb, 15fps);",
         "Output ./f0004.rgb is the same file as input f0004.rgb"},
        {"Rgb2strKovaC(f0000.rgb, 32, 16, job.scr, 3sectors, VariableFrameSize, 2);",
         "Output job.scr is the running script"},
        {"Wav2xa(in.wav, ./job.scr, 37.8KHz, Stereo);", "Output ./job.scr is the running script"},
        {"Pack2ch(b.dat, TRUE, a.dat, 2, 0, 0, b.dat, 2, 0, 0);",
         "Output b.dat is the same file as input b.dat"},
        {"Pack1ch(job.scr, TRUE, a.dat, 2, 0, 0);", "Output job.scr is the running script"},
        {"MakeV(v0000.bs, bs, v0002.bs, x2, 15fps, 1, FALSE, FALSE);",
         "Output v0002.bs is the same file as input v0002.bs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        std::ofstream(dir / "job.scr") << c.statement << "\n";
        const auto before = Contents(dir.Path());
        const ProgramRun r = RunProgramIn(dir.Path(), TOVIX_EXE_tovix, {"-s", "job.scr"},
                                          StandardHandles::Normal, kTimeoutSeconds);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        auto after = Contents(dir.Path());
        after.erase("stdout.txt");
        after.erase("stderr.txt");
        auto expected = before;
        expected.erase("stdout.txt");
        expected.erase("stderr.txt");
        EXPECT_EQ(after, expected);
    }
}

// The check pass runs nothing: a script whose last statement is malformed writes no
// file at all, whatever its other statements would write.
TEST_F(DamagedSources, TheCheckPassWritesNothing) {
    for (int n = 0; n < 2; ++n)
        dir.Write(SequenceFile("f", n, ".rgb"), Bytes(kRgbFrame, static_cast<std::uint8_t>(n)));
    dir.Write("in.wav", Wave(2, 22050, 4000));
    const std::string script =
        "Rgb2strKovaC(f0000.rgb, 32, 16, a.str, 3sectors, VariableFrameSize, 2);\n"
        "Rgb2bsV(f0000.rgb, 32, 16, b0000.bs, x2, 15fps, 1, 2, FALSE);\n"
        "Rgb2Avi(f0000.rgb, 32, 16, c.avi, 15fps);\n"
        "Wav2xa(in.wav, d.xa, 37.8KHz, Stereo);\n"
        "MakeV(a.str, strKOVA, e.str, x2, 15fps, 1, FALSE, FALSE);\n"
        "MakeAv(a.str, strKOVA, d.xa, f.str, x2, 15fps, 1, FALSE, FALSE, 37.8KHz, Stereo);\n"
        "Pack1ch(g.str, TRUE, d.xa, 0, 0, 0);\n"
        "Rgb2strKovaC(f0000.rgb, 32, 16, h.str, 3sectors\n";
    std::ofstream(dir / "job.scr") << script;
    const auto before = Contents(dir.Path());
    const ProgramRun r = RunProgramIn(dir.Path(), TOVIX_EXE_tovix, {"-s", "job.scr"},
                                      StandardHandles::Normal, kTimeoutSeconds);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Line 9: syntax error"), std::string::npos) << r.err;
    auto after = Contents(dir.Path());
    after.erase("stdout.txt");
    after.erase("stderr.txt");
    EXPECT_EQ(after, before);
}

} // namespace

#endif
