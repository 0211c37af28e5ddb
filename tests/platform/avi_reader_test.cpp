/*
 * Builds small AVI files byte by byte, saves them and reads them back through AviReader, checking
 * frames, sound, status codes and error texts. Chunk and List nest into a whole file in TestFile,
 * where stream 0 is video and stream 1 is sound. Many tests then cut the finished bytes or
 * overwrite size and offset words at positions worked out from the chunk sizes, so a change to
 * TestFile's chunks or their order must be carried into that arithmetic. Some files come from
 * AviWriter instead, for the indexes of larger files.
 */
#include "platform/avi_reader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/avi_writer.h"
#include "platform/riff_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes U32(std::uint32_t v) {
    Bytes b(4);
    StoreLe32(b.data(), v);
    return b;
}
Bytes Fcc(const char* id) {
    return Bytes(id, id + 4);
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// The size word holds the length without the pad byte: 5 bytes of data give the size 5 and a chunk
// of 8 + 5 + 1 = 14 bytes.
Bytes Chunk(const char* id, const Bytes& data) {
    Bytes out = Cat({Fcc(id), U32(static_cast<std::uint32_t>(data.size())), data});
    if (data.size() & 1)
        out.push_back(0);
    return out;
}
// The size of a list counts its 4-byte type and its children, headers and pads included, but not
// its own first 8 bytes.
Bytes List(const char* kind, const char* type, std::initializer_list<Bytes> children) {
    const Bytes body = Cat({Fcc(type), Cat(children)});
    return Cat({Fcc(kind), U32(static_cast<std::uint32_t>(body.size())), body});
}
Bytes StreamHeader(const char* type, std::uint32_t sampleSize) {
    // Zero apart from the fields set below. The length at offset 32 stays 0 as well, so the stream
    // lengths the tests expect must come from the chunks found.
    Bytes h(kStrhBytes);
    std::memcpy(h.data(), type, 4);
    StoreLe32(h.data() + 20, 1);  // scale
    StoreLe32(h.data() + 24, 10); // rate
    StoreLe32(h.data() + 44, sampleSize);
    return h;
}
// A row of 2 x 3 = 6 bytes is rounded up to a multiple of 4, which gives the 8 bytes that Frame
// fills.
Bytes VideoFormat() { // 2 x 1 pixels, 24 bits: one 8-byte row
    Bytes f(40);
    StoreLe32(f.data(), 40);
    StoreLe32(f.data() + 4, 2);
    StoreLe32(f.data() + 8, 1);
    StoreLe16(f.data() + 12, 1);
    StoreLe16(f.data() + 14, 24);
    return f;
}
Bytes SoundFormat() { // mono 16-bit PCM: 2-byte blocks
    Bytes f(16);
    StoreLe16(f.data(), 1);
    StoreLe16(f.data() + 2, 1);
    StoreLe32(f.data() + 4, 8000);
    StoreLe32(f.data() + 8, 16000);
    StoreLe16(f.data() + 12, 2);
    StoreLe16(f.data() + 14, 16);
    return f;
}
// A frame filled with one value, so that a mixed-up frame is told by its bytes.
Bytes Frame(std::uint8_t v) {
    return Bytes(8, v);
}

// The tests also take the size of this list to find where the movi chunks begin.
Bytes HeaderList() {
    return List("LIST", "hdrl",
                {Chunk("avih", Bytes(kAvihBytes)),
                 List("LIST", "strl",
                      {Chunk("strh", StreamHeader("vids", 0)), Chunk("strf", VideoFormat())}),
                 List("LIST", "strl",
                      {Chunk("strh", StreamHeader("auds", 2)), Chunk("strf", SoundFormat())})});
}

// What the idx1 offsets count from: the movi form type or the start of the file. The last form is
// off by three under either reading, and None leaves the index out.
enum class Index { None, FromMovi, FromFileStart, Unrecognisable };

// Three frames and sound split over two chunks (3 and 2 samples), as in the file
// order 00db 01wb 00db 01wb 00db.
struct TestFile {
    // With their headers the chunks take 16, 14, 16, 12 and 16 bytes, so counted from the movi
    // form type they begin at 4, 20, 34, 50 and 62. The index tests rely on this order.
    std::vector<Bytes> chunks{Chunk("00db", Frame(1)), Chunk("01wb", Bytes{1, 0, 2, 0, 3, 0}),
                              Chunk("00db", Frame(2)), Chunk("01wb", Bytes{4, 0, 5, 0}),
                              Chunk("00db", Frame(3))};

    Bytes Build(Index index) const {
        // The form type is part of the buffer, so the buffer's size before a chunk is added is
        // that chunk's offset, and the first one is 4.
        Bytes movi = Fcc("movi");
        std::vector<std::uint32_t> offsets; // of each chunk header from the movi form type
        for (const Bytes& c : chunks) {
            offsets.push_back(static_cast<std::uint32_t>(movi.size()));
            movi.insert(movi.end(), c.begin(), c.end());
        }
        const Bytes hdrl = HeaderList();
        // The file position of the "movi" form type: 12 bytes of RIFF header, the header list,
        // then 8 for the id and size of the movi list.
        const std::uint32_t moviBase = static_cast<std::uint32_t>(12 + hdrl.size() + 8);
        Bytes idx1;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            std::uint32_t at = offsets[i];
            if (index == Index::FromFileStart)
                at += moviBase;
            if (index == Index::Unrecognisable)
                at += 3;
            // One entry is the chunk id, the flags, the offset and the size. The size is copied
            // from the chunk's own size word and so leaves out the header and pad.
            idx1 = Cat({idx1, Bytes(chunks[i].begin(), chunks[i].begin() + 4), U32(AVIIF_KEYFRAME),
                        U32(at), U32(LoadLe32(chunks[i].data() + 4))});
        }
        Bytes body = Cat(
            {Fcc("AVI "), hdrl, Fcc("LIST"), U32(static_cast<std::uint32_t>(movi.size())), movi});
        // The index goes last in the file, which lets tests find its entries by counting back from
        // the end.
        if (index != Index::None)
            body = Cat({body, Chunk("idx1", idx1)});
        return Cat({Fcc("RIFF"), U32(static_cast<std::uint32_t>(body.size())), body});
    }
};

class AviReaderTest : public ::testing::Test {
protected:
    // The process id in the name keeps test programs running at the same time apart. Saving again
    // under the same name replaces the file.
    std::string Save(const Bytes& bytes, const std::string& name = "reader.avi") {
        const std::string path =
            testing::TempDir() + "avi_reader_" + std::to_string(::getpid()) + "_" + name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are
        // written out before the path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        // A name saved twice is listed twice; removing a file that is already gone is not an error
        // for std::filesystem::remove.
        paths.push_back(path);
        return path;
    }
    void TearDown() override {
        for (const auto& p : paths)
            std::filesystem::remove(p);
    }
    static Bytes ReadFrame(AviReader& r, std::uint32_t n) {
        Bytes out(8);
        std::uint32_t bytes = 0;
        EXPECT_EQ(r.Read(0, n, 1, out.data(), 8, &bytes, nullptr), AviStatus::Ok) << r.ErrorText();
        // Shortened to the count read, so that a short frame does not compare equal by its
        // leftover zeros.
        out.resize(bytes);
        return out;
    }
    // The same through the read that threads may make at once.
    static Bytes ReadChunk(const AviReader& r, std::uint32_t n) {
        Bytes out(8);
        std::uint32_t bytes = 0;
        std::string error;
        EXPECT_EQ(r.ReadChunk(0, n, out.data(), 8, bytes, error), AviStatus::Ok) << error;
        out.resize(bytes);
        return out;
    }
    // Asks for 100 samples with room for 4 bytes, which is 2 samples, so the buffer sets the size
    // of each read. The position moves on by the samples delivered, and the loop ends at the first
    // read that is not Ok.
    static Bytes ReadAllSound(AviReader& r) {
        Bytes out, block(4);
        std::uint32_t pos = 0, bytes = 0, samples = 0;
        while (r.Read(1, pos, 100, block.data(), 4, &bytes, &samples) == AviStatus::Ok) {
            out.insert(out.end(), block.begin(), block.begin() + bytes);
            pos += samples;
        }
        return out;
    }
    std::vector<std::string> paths;
};

TEST_F(AviReaderTest, EveryIndexFormGivesTheSameFramesAndSound) {
    const Bytes sound{1, 0, 2, 0, 3, 0, 4, 0, 5, 0};
    // Without an index, or with one whose offsets hit no chunk, the reader has to find the chunks
    // by itself and must arrive at the same result.
    for (Index index :
         {Index::FromMovi, Index::FromFileStart, Index::None, Index::Unrecognisable}) {
        SCOPED_TRACE(static_cast<int>(index));
        AviReader r(Save(TestFile{}.Build(index)));
        ASSERT_TRUE(r.IsOpen()) << r.ErrorText();
        ASSERT_EQ(r.FindStream(streamtypeVIDEO), 0);
        ASSERT_EQ(r.FindStream(streamtypeAUDIO), 1);
        AviStreamInfo video, audio;
        ASSERT_EQ(r.Info(0, video), AviStatus::Ok);
        ASSERT_EQ(r.Info(1, audio), AviStatus::Ok);
        // The stream header says 0 frames, so the 3 comes from the chunks.
        EXPECT_EQ(video.length, 3u);
        EXPECT_EQ(video.rate, 10u);
        EXPECT_EQ(audio.sampleSize, 2u);
        // 3 samples from the first sound chunk and 2 from the second.
        EXPECT_EQ(audio.length, 5u);
        // Frame n was filled with the value n + 1.
        for (std::uint8_t n = 0; n < 3; ++n) {
            EXPECT_EQ(ReadFrame(r, n), Frame(static_cast<std::uint8_t>(n + 1)));
            EXPECT_EQ(ReadChunk(r, n), Frame(static_cast<std::uint8_t>(n + 1)));
        }
        EXPECT_EQ(ReadAllSound(r), sound);
    }
}

// Threads that read chunks at once, between the reads of sound and frames on the
// reader's own thread, each get their chunks.
TEST_F(AviReaderTest, ChunksReadOnThreadsAtOnceAreTheirOwn) {
    AviReader r(Save(TestFile{}.Build(Index::FromMovi)));
    ASSERT_TRUE(r.IsOpen()) << r.ErrorText();
    std::vector<std::thread> readers;
    // Atomic because four threads count into it.
    std::atomic<int> wrong{0};
    for (std::uint32_t t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            for (std::uint32_t k = 0; k < 300; ++k) {
                // The threads start on different frames, 0, 1, 2 and 0, and step through all
                // three, so they keep asking for different chunks at the same time.
                const std::uint32_t n = (t + k) % 3;
                if (ReadChunk(r, n) != Frame(static_cast<std::uint8_t>(n + 1)))
                    ++wrong;
            }
        });
    const Bytes sound{1, 0, 2, 0, 3, 0, 4, 0, 5, 0};
    // Meanwhile this thread uses Read, which keeps its error text in the reader, alternating
    // between sound and a frame.
    for (int k = 0; k < 50; ++k) {
        EXPECT_EQ(ReadAllSound(r), sound);
        EXPECT_EQ(ReadFrame(r, 2), Frame(3));
    }
    // The threads hold references to the reader and the counter, so they must end before the count
    // is checked and the reader goes away.
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(AviReaderTest, ScanWalksRecListsAndSkipsJunkAndPaletteChanges) {
    TestFile f;
    // The odd length makes the scan step over a pad byte before it reaches the first list.
    f.chunks = {Chunk("JUNK", Bytes(5)),
                List("LIST", "rec ", {Chunk("00db", Frame(1)), Chunk("01wb", Bytes{9, 0})}),
                Chunk("00pc", Bytes(8)), List("LIST", "rec ", {Chunk("00db", Frame(2))}),
                Chunk("ix00", Bytes(32))};
    AviReader r(Save(f.Build(Index::None)));
    ASSERT_TRUE(r.IsOpen()) << r.ErrorText();
    // "00pc" carries the number of stream 0 but is no frame, and "ix00" is no frame either, so two
    // chunks remain.
    ASSERT_EQ(r.Chunks(0)->size(), 2u);
    EXPECT_EQ(ReadFrame(r, 0), Frame(1));
    EXPECT_EQ(ReadFrame(r, 1), Frame(2));
    EXPECT_EQ(ReadAllSound(r), (Bytes{9, 0}));
}

TEST_F(AviReaderTest, SoundReadsStopAtTheEndAndNeedRoomForOneSample) {
    AviReader r(Save(TestFile{}.Build(Index::FromMovi)));
    std::uint8_t block[8];
    std::uint32_t bytes = 0, samples = 0;
    // Across the chunk boundary: samples 2..4 are 3 (from chunk 1) then 4 and 5.
    ASSERT_EQ(r.Read(1, 2, 3, block, 8, &bytes, &samples), AviStatus::Ok);
    EXPECT_EQ(samples, 3u);
    EXPECT_EQ(Bytes(block, block + bytes), (Bytes{3, 0, 4, 0, 5, 0}));
    // The samples are numbered 0 to 4, so 5 is the first position past the end.
    EXPECT_EQ(r.Read(1, 5, 1, block, 8, &bytes, &samples), AviStatus::PastEnd);
    EXPECT_EQ(bytes, 0u);
    // A sample takes 2 bytes, so one byte of room cannot hold even the first.
    EXPECT_EQ(r.Read(1, 0, 1, block, 1, &bytes, &samples), AviStatus::BufferTooSmall);
    // A null buffer asks for the room needed.
    ASSERT_EQ(r.Read(0, 1, 1, nullptr, 0, &bytes, &samples), AviStatus::Ok);
    EXPECT_EQ(bytes, 8u);
}

TEST_F(AviReaderTest, ZeroSizedVideoChunkRepeatsTheFrameBefore) {
    TestFile f;
    // The empty chunk still has its own index entry and its own frame number; without that, frame
    // 2 would not be the one filled with 8.
    f.chunks = {Chunk("00db", Frame(7)), Chunk("00db", Bytes{}), Chunk("00db", Frame(8))};
    AviReader r(Save(f.Build(Index::FromMovi)));
    ASSERT_TRUE(r.IsOpen());
    EXPECT_EQ(ReadFrame(r, 1), Frame(7));
    EXPECT_EQ(ReadFrame(r, 2), Frame(8));
}

TEST_F(AviReaderTest, BadIndexEntriesFailTheirReadWithAClearText) {
    Bytes file = TestFile{}.Build(Index::FromMovi);
    // The index is the last chunk and has five entries, so its first entry lies five entry sizes
    // before the end of the file.
    const std::size_t idx1 = file.size() - 5 * kIdx1EntryBytes;
    // The offset word stands 8 bytes into an entry. Entries count chunks of both streams, so entry
    // 2 belongs to frame 1 and entry 4 to frame 2.
    StoreLe32(file.data() + idx1 + 2 * kIdx1EntryBytes + 8, 0x7FFFFFF0); // frame 1: far outside
    // 4 for the form type and 16 for the first frame chunk make 20, where "01wb" begins: inside
    // the file, but the id is not the one the entry names.
    StoreLe32(file.data() + idx1 + 4 * kIdx1EntryBytes + 8, 4 + 16); // frame 2: at the sound chunk
    AviReader r(Save(file));
    // The open still succeeds: a bad entry shows only when its own frame is read.
    ASSERT_TRUE(r.IsOpen()) << r.ErrorText();
    EXPECT_EQ(ReadFrame(r, 0), Frame(1));
    // Starts at 99 so that the check for 0 shows the failed read setting the count.
    std::uint32_t bytes = 99;
    Bytes out(8);
    EXPECT_EQ(r.Read(0, 1, 1, out.data(), 8, &bytes, nullptr), AviStatus::BadIndex);
    EXPECT_EQ(r.ErrorText(), "index entry 1 of stream 0 points outside the file");
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(r.Read(0, 2, 1, out.data(), 8, &bytes, nullptr), AviStatus::BadIndex);
    EXPECT_EQ(r.ErrorText(), "index entry 2 of stream 0 does not point at its chunk");
}

TEST_F(AviReaderTest, TruncatedFilesKeepTheirWholeChunksOrFailTheOpen) {
    const Bytes whole = TestFile{}.Build(Index::FromMovi);
    // Cut inside the third frame: the index is gone, the scan finds two whole frames.
    const std::size_t movi = 12 + HeaderList().size() + 12;
    // The four chunks before the third frame take 16 + 14 + 16 + 12 = 58 bytes, and its header 8
    // more. The cut 3 bytes later leaves 3 of its 8 data bytes.
    const std::size_t thirdFrameData = movi + 16 + 14 + 16 + 12 + 8;
    AviReader cut(
        Save(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(thirdFrameData + 3)),
             "cut.avi"));
    ASSERT_TRUE(cut.IsOpen()) << cut.ErrorText();
    EXPECT_EQ(cut.Chunks(0)->size(), 2u);
    EXPECT_EQ(ReadFrame(cut, 1), Frame(2));
    // From an empty file to one that ends within the header list: none of these reaches the movi
    // list.
    for (std::size_t size : {0, 7, 12, 40, 100}) {
        SCOPED_TRACE(size);
        AviReader r(Save(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)),
                         "short.avi"));
        EXPECT_EQ(r.Status(), AviStatus::NotAvi);
    }
    EXPECT_EQ(AviReader(testing::TempDir() + "no_such_file.avi").Status(), AviStatus::CannotOpen);
}

// A file cut short after it was opened: the frames it still holds whole read as before,
// also once a frame has been read (frames are read past the file's buffer, which holds
// nothing of them), and the frame cut, or a header cut, fails the read.
TEST_F(AviReaderTest, AFileCutWhileOpenFailsTheReadsOfWhatItLost) {
    const Bytes whole = TestFile{}.Build(Index::FromMovi);
    const std::size_t movi = 12 + HeaderList().size() + 12;
    const std::size_t thirdFrameHeader = movi + 16 + 14 + 16 + 12;
    // The first cut leaves the header of the third frame and 3 data bytes, the second just 5 of
    // the 8 header bytes.
    for (const std::size_t cutAt : {thirdFrameHeader + 8 + 3, thirdFrameHeader + 5}) {
        SCOPED_TRACE(cutAt);
        const std::string path = Save(whole, "shrinks.avi");
        AviReader r(path);
        ASSERT_TRUE(r.IsOpen()) << r.ErrorText();
        EXPECT_EQ(ReadFrame(r, 0), Frame(1));
        // Shrinks the file under the open reader, whose chunk table still lists all three frames.
        std::filesystem::resize_file(path, cutAt);
        EXPECT_EQ(ReadFrame(r, 1), Frame(2));
        EXPECT_EQ(ReadChunk(r, 1), Frame(2));
        Bytes out(8);
        std::uint32_t bytes = 0;
        EXPECT_NE(r.Read(0, 2, 1, out.data(), 8, &bytes, nullptr), AviStatus::Ok);
        EXPECT_FALSE(r.ErrorText().empty());
        // The read threads make fails in the same words, and leaves ErrorText alone.
        std::string error;
        // Copied before the next calls, to show below that neither a failed nor a successful
        // ReadChunk changes the reader's own text.
        const std::string said = r.ErrorText();
        EXPECT_NE(r.ReadChunk(0, 2, out.data(), 8, bytes, error), AviStatus::Ok);
        EXPECT_EQ(error, said);
        EXPECT_EQ(ReadChunk(r, 0), Frame(1));
        EXPECT_EQ(r.ErrorText(), said);
        EXPECT_EQ(ReadFrame(r, 0), Frame(1));
    }
}

// A video stream whose header promises more frames than the file holds counts
// them as lost, so that reading one fails; no more than a cut's lost bytes had
// room for chunks, and one past the chunks in a file that was not cut.
TEST_F(AviReaderTest, FramesTheHeaderPromisesAndTheFileLacksAreLost) {
    const auto withLength = [](Bytes f, std::uint32_t length) {
        const auto strh = std::search(f.begin(), f.end(), "strh", "strh" + 4) - f.begin();
        // 8 bytes skip the chunk's id and size; the stream length stands at offset 32 of the
        // header behind them.
        StoreLe32(f.data() + strh + 8 + 32, length);
        return f;
    };
    const Bytes whole = TestFile{}.Build(Index::FromMovi);
    const std::size_t movi = 12 + HeaderList().size() + 12;
    const std::size_t cutAt = movi + 16 + 14 + 16 + 12 + 8 + 3; // inside the third frame
    // A lost chunk takes at least a header. The cut removes 5 bytes of the frame and the index of
    // 8 + 5 x 16 = 88 bytes: 93 in all, room for 11 headers of 8 bytes. Two whole frames and 11
    // lost ones limit the length to 13.
    const std::uint64_t lostRoom = (whole.size() - cutAt) / kChunkHeaderBytes;
    struct Case {
        const char* what;
        Bytes file;
        std::uint32_t length;
        std::string lostText; // of the first frame the file lacks
    };
    // In an uncut file a promise of 5 gives the length 4: the 3 frames present and one past them
    // whose read fails. The huge promise ends at the same 4, while its error text still quotes the
    // header's number.
    const Case cases[] = {
        {"two more than the file", withLength(whole, 5), 4,
         "chunk 3 of stream 0 is missing: the file holds 3 of the 5 its header gives"},
        {"a huge length", withLength(whole, 0xFFFFFFF0), 4,
         "chunk 3 of stream 0 is missing: the file holds 3 of the 4294967280 its header gives"},
        {"as many as the file holds", withLength(whole, 3), 3, ""},
        {"cut short", withLength(Bytes(whole.begin(), whole.begin() + cutAt), 3), 3,
         "chunk 2 of stream 0 was lost: the file is cut short"},
        {"cut short, a huge length",
         withLength(Bytes(whole.begin(), whole.begin() + cutAt), 0xFFFFFFF0),
         static_cast<std::uint32_t>(2 + lostRoom),
         "chunk 2 of stream 0 was lost: the file is cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AviReader r(Save(c.file));
        ASSERT_TRUE(r.IsOpen()) << r.ErrorText();
        AviStreamInfo info;
        ASSERT_EQ(r.Info(0, info), AviStatus::Ok);
        EXPECT_EQ(info.length, c.length);
        // Chunks counts what was found in the file, without the lost frames that are part of
        // info.length.
        const std::uint32_t held = static_cast<std::uint32_t>(r.Chunks(0)->size());
        for (std::uint32_t n = 0; n < held; ++n)
            EXPECT_EQ(ReadFrame(r, n), Frame(static_cast<std::uint8_t>(n + 1)));
        if (!c.lostText.empty()) {
            // Just asks for the size, with no buffer: a lost frame fails here already, not first
            // when its data is read.
            EXPECT_EQ(r.Read(0, held, 1, nullptr, 0, nullptr, nullptr), AviStatus::ReadFailed);
            EXPECT_EQ(r.ErrorText(), c.lostText);
        }
    }
}

TEST_F(AviReaderTest, HugeSizesInTheFileAreHeldToTheFile) {
    const Bytes whole = TestFile{}.Build(Index::FromMovi);
    // Works on a copy of the whole file and overwrites the size word, which follows the 4-byte id.
    auto patchAfter = [&](const char* id, std::uint32_t value) {
        Bytes f = whole;
        const auto at = std::search(f.begin(), f.end(), id, id + 4) - f.begin();
        StoreLe32(f.data() + at + 4, value);
        return f;
    };
    // A format or stream header that runs past its list damages the header.
    EXPECT_EQ(AviReader(Save(patchAfter("strf", 0xFFFFFFF0))).Status(), AviStatus::NotAvi);
    EXPECT_EQ(AviReader(Save(patchAfter("strh", 0x7FFFFFFF))).Status(), AviStatus::NotAvi);
    // An index entry claiming a 4 GiB frame is refused when read; so is a scanned
    // chunk that claims more than its list holds, and the scan stops there.
    {
        Bytes f = whole;
        // The size is the last word of an entry, at offset 12; this is the entry of the first
        // chunk, frame 0.
        StoreLe32(f.data() + f.size() - 5 * kIdx1EntryBytes + 12, 0xFFFFFFF0);
        AviReader r(Save(f));
        ASSERT_TRUE(r.IsOpen());
        Bytes out(8);
        EXPECT_EQ(r.Read(0, 0, 1, out.data(), 8, nullptr, nullptr), AviStatus::BadIndex);
        EXPECT_EQ(r.ErrorText(), "index entry 0 of stream 0 points outside the file");
    }
    {
        Bytes f = TestFile{}.Build(Index::None);
        const auto at = std::search(f.begin(), f.end(), "01wb", "01wb" + 4) - f.begin();
        StoreLe32(f.data() + at + 4, 0xFFFFFFF0);
        AviReader r(Save(f));
        ASSERT_TRUE(r.IsOpen());
        // The first frame stands before the damaged sound chunk and is kept; the two frames behind
        // it are not reached.
        EXPECT_EQ(r.Chunks(0)->size(), 1u);
        // The stream header promises no frames, so frame 1 is past the end and not a lost one.
        EXPECT_EQ(r.Read(0, 1, 1, nullptr, 0, nullptr, nullptr), AviStatus::PastEnd);
    }
    // An idx1 and a RIFF that claim more than the file holds are cut to it.
    {
        Bytes f = patchAfter("idx1", 0xFFFFFFF0);
        // The RIFF size is raised together with the index size, so neither of them can serve to
        // limit the other.
        StoreLe32(f.data() + 4, 0xFFFFFFF0);
        AviReader r(Save(f));
        ASSERT_TRUE(r.IsOpen()) << r.ErrorText();
        EXPECT_EQ(ReadFrame(r, 2), Frame(3));
    }
}

TEST_F(AviReaderTest, StreamsBeyondTheChunkNumbersAreRefused) {
    // One stream more than the limit, each with just a stream header.
    Bytes strls;
    for (int i = 0; i < kAviMaxStreams + 1; ++i)
        strls = Cat({strls, List("LIST", "strl", {Chunk("strh", StreamHeader("vids", 0))})});
    // Put together by hand because List takes a fixed list of children, while these were joined in
    // a loop. The 4 added to the size is the "hdrl" type.
    const Bytes hdrl =
        Cat({Fcc("LIST"), U32(static_cast<std::uint32_t>(strls.size() + 4)), Fcc("hdrl"), strls});
    const Bytes body = Cat({Fcc("AVI "), hdrl, List("LIST", "movi", {})});
    AviReader r(Save(Cat({Fcc("RIFF"), U32(static_cast<std::uint32_t>(body.size())), body})));
    EXPECT_EQ(r.Status(), AviStatus::NotAvi);
    EXPECT_EQ(r.ErrorText(), "too many streams");
}

// OpenDML files from our writer with a small RIFF limit: every frame is found
// through the super indexes, in AVIX RIFFs too.
TEST_F(AviReaderTest, OpenDmlIndexesReachFramesInEveryRiff) {
    // Saves an empty file just to get a path that TearDown will remove; the writer then fills it.
    const std::string path = Save({}, "odml.avi");
    constexpr std::uint32_t kFrames = 40, kBytes = 1000;
    {
        // 40 frames of 1000 bytes are 40000 bytes, more than four RIFFs of 8192 can hold, so at
        // least five are needed. The block ends the writer's life before the file is read back.
        AviWriter w(path, {.riffLimit = 8 * 1024, .superIndexEntries = 16});
        AviStreamInfo info;
        info.type = streamtypeVIDEO;
        info.scale = 1;
        info.rate = 25;
        const int s = w.CreateStream(info);
        ASSERT_EQ(w.SetFormat(s, VideoFormat()), AviStatus::Ok);
        for (std::uint32_t i = 0; i < kFrames; ++i)
            ASSERT_EQ(w.Write(s, i, 1, Bytes(kBytes, static_cast<std::uint8_t>(i)), AVIIF_KEYFRAME),
                      AviStatus::Ok);
        ASSERT_EQ(w.Close(), AviStatus::Ok) << w.ErrorText();
        EXPECT_GT(w.RiffCount(), 4);
    }
    // Reads the finished file into memory so that damaged copies can be made from it.
    Bytes file(std::filesystem::file_size(path));
    std::ifstream(path, std::ios::binary)
        .read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
    AviReader r(path);
    ASSERT_TRUE(r.IsOpen()) << r.ErrorText();
    AviStreamInfo info;
    ASSERT_EQ(r.Info(0, info), AviStatus::Ok);
    EXPECT_EQ(info.length, kFrames);
    Bytes out(kBytes);
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        std::uint32_t bytes = 0;
        ASSERT_EQ(r.Read(0, i, 1, out.data(), kBytes, &bytes, nullptr), AviStatus::Ok);
        EXPECT_EQ(out, Bytes(kBytes, static_cast<std::uint8_t>(i))) << "frame " << i;
    }

    // A super index whose entries all name one ix chunk, over and over, cannot make
    // more entries than the file has room for chunks: it is dropped, and the idx1
    // and the scan of the AVIX lists find the frames instead.
    Bytes hostile = file;
    const auto indx =
        std::search(hostile.begin(), hostile.end(), "indx", "indx" + 4) - hostile.begin();
    // The number of entries the chunk has room for, used or not: its size less the index header,
    // divided by the size of an entry.
    const std::uint32_t capacity =
        (LoadLe32(hostile.data() + indx + 4) - kIndexHeaderBytes) / kSuperIndexEntryBytes;
    // The first entry lies behind the 8-byte chunk header and the index header.
    const std::size_t first = indx + 8 + kIndexHeaderBytes;
    // The count of entries in use stands 4 bytes into the index data; it is raised to the full
    // capacity so that the copies made below count as used.
    StoreLe32(hostile.data() + indx + 8 + 4, capacity);
    for (std::uint32_t e = 1; e < capacity; ++e)
        std::copy_n(hostile.begin() + static_cast<std::ptrdiff_t>(first), kSuperIndexEntryBytes,
                    hostile.begin() +
                        static_cast<std::ptrdiff_t>(first + e * kSuperIndexEntryBytes));
    // ... and a copy whose first ix chunk lies outside the file.
    Bytes outside = file;
    // An entry begins with the 64-bit file position of its ix chunk; 2^40 is far past the end of
    // this small file.
    StoreLe64(outside.data() + first, 1ull << 40);
    for (const Bytes& damaged : {hostile, outside}) {
        AviReader d(Save(damaged, "odml_bad.avi"));
        ASSERT_TRUE(d.IsOpen()) << d.ErrorText();
        ASSERT_EQ(d.Info(0, info), AviStatus::Ok);
        EXPECT_EQ(info.length, kFrames);
        std::uint32_t bytes = 0;
        // The last frame lies in the last RIFF, so reading it shows that the search went on past
        // the first.
        ASSERT_EQ(d.Read(0, kFrames - 1, 1, out.data(), kBytes, &bytes, nullptr), AviStatus::Ok);
        EXPECT_EQ(out, Bytes(kBytes, static_cast<std::uint8_t>(kFrames - 1)));
    }
}

} // namespace
