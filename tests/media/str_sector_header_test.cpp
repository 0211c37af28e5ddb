/*
 * Pins the 32-byte sector header to its exact layout on disk. One test compares what Write
 * produced with bytes built apart by StrHeaderBytes and then reads them back, so a mistake shared
 * by Write and Read cannot hide. The others cover the base header without video fields, a header
 * cut short, and the two bitstream words.
 */
#include "media/str_sector_header.h"

#include <gtest/gtest.h>
#include <vector>

#include "media/str_test_files.h"
#include "media/temp_dir.h"

namespace {

TEST(StrSectorHeader, VideoHeaderIsWrittenFieldByFieldAndReadBack) {
    TempDir dir("str_header");
    CStrVideoHeader h;
    EXPECT_EQ(h.id, 0x0160);
    EXPECT_EQ(h.type, 0x8001);
    EXPECT_EQ(h.frameCount, 1u);
    h.secCount = 3;
    h.nSectors = 10;
    h.frameCount = 0x01020304;
    h.frameSize = 18000;
    // Height sits in the high 16 bits and width in the low ones: 240 and 320 give 0x00F00140,
    // which GetHeight and GetWidth split again.
    h.m_width_height = 240u << 16 | 320u;
    h.kovaCom = 0xAABBCCDD;
    h.vlcHead = 0x11223344;
    HMMIO out = mmioOpen(dir / "h.str", MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(h.Write(out));
    ASSERT_EQ(mmioClose(out), 0u);

    const SectorFields f{3, 10, 0x01020304, 18000, 320, 240, 0xAABBCCDD, 0x11223344};
    EXPECT_EQ(ReadBytes(dir / "h.str"), StrHeaderBytes(f));

    CStrVideoHeader back;
    HMMIO in = mmioOpen(dir / "h.str", MMIO_ALLOCBUF);
    ASSERT_TRUE(back.Read(in));
    EXPECT_EQ(back.secCount, 3);
    EXPECT_EQ(back.nSectors, 10);
    EXPECT_EQ(back.frameCount, 0x01020304u);
    EXPECT_EQ(back.frameSize, 18000u);
    EXPECT_EQ(back.GetWidth(), 320);
    EXPECT_EQ(back.GetHeight(), 240);
    EXPECT_EQ(back.kovaCom, 0xAABBCCDDu);
    EXPECT_EQ(back.vlcHead, 0x11223344u);
    EXPECT_FALSE(back.Read(in)); // end of file
    mmioClose(in);
}

TEST(StrSectorHeader, BaseFormZeroesTheVideoFieldsAndRefusesShortHeaders) {
    TempDir dir("str_header");
    CStrSectorHeader h;
    EXPECT_EQ(h.type, 0x8000);
    h.frameSize = 77;
    HMMIO out = mmioOpen(dir / "b.str", MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    ASSERT_TRUE(h.Write(out));
    // MMIO_ALLOCBUF buffers the output, so the file has to be closed before its bytes are read.
    mmioClose(out);
    const Bytes bytes = ReadBytes(dir / "b.str");
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(GetLe(bytes, 2, 2), 0x8000u);
    EXPECT_EQ(GetLe(bytes, 12, 4), 77u);
    for (std::size_t i = 16; i < 32; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(h.GetWidth(), 0);

    // A torn header at the end of a file is no header.
    WriteBytes(dir / "torn.str", Bytes(bytes.begin(), bytes.begin() + 20));
    HMMIO in = mmioOpen(dir / "torn.str", MMIO_ALLOCBUF);
    CStrVideoHeader torn;
    EXPECT_FALSE(torn.Read(in));
    mmioClose(in);
}

TEST(StrSectorHeader, BitstreamWordsOfAShortFrameAreZeroFilled) {
    CStrVideoHeader h;
    const std::uint8_t bits[] = {1, 2, 3, 4, 5};
    // The words fill from their low end: bytes 1 to 4 make 0x04030201, and the fifth stands alone
    // in vlcHead as 5.
    h.SetBitstreamWords(bits, 5);
    EXPECT_EQ(h.kovaCom, 0x04030201u);
    EXPECT_EQ(h.vlcHead, 0x05u);
    // A call with no bytes has to clear both words, not leave those of the call before.
    h.SetBitstreamWords(nullptr, 0);
    EXPECT_EQ(h.kovaCom, 0u);
    EXPECT_EQ(h.vlcHead, 0u);
}

} // namespace
