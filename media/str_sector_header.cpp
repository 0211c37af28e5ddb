/*
 * Turns sector headers into their 32-byte file image and back. A write starts from a zeroed
 * buffer, lays the shared fields into its first 16 bytes, lets the video form add three words
 * behind them, and passes the buffer on in one call. A read fills a whole buffer before it touches
 * a field, so a failed read leaves the values of the sector before. SetBitstreamWords has to run
 * before the video header is written, or the file gets the old words.
 */
#include "media/str_sector_header.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "media/str_format.h"
#include "platform/riff_bytes.h"
#include "platform/warning.h"

namespace {

using HeaderBytes = std::array<std::uint8_t, kStrHeaderBytes>;

bool WriteHeaderBytes(HMMIO file, const HeaderBytes& bytes) {
    const long n = static_cast<long>(bytes.size());
    return CheckedMmioWrite(file, bytes.data(), n) == n;
}

bool ReadHeaderBytes(HMMIO file, HeaderBytes& bytes) {
    return mmioRead(file, bytes.data(), kStrHeaderBytes) == kStrHeaderBytes;
}

} // namespace

// These offsets are the file layout and have to match LoadCommon. The caller's buffer needs room
// for kCommonBytes.
void CStrSectorHeader::StoreCommon(std::uint8_t* bytes) const {
    StoreLe16(bytes + 0, id);
    StoreLe16(bytes + 2, type);
    StoreLe16(bytes + 4, secCount);
    StoreLe16(bytes + 6, nSectors);
    StoreLe32(bytes + 8, frameCount);
    StoreLe32(bytes + 12, frameSize);
}

void CStrSectorHeader::LoadCommon(const std::uint8_t* bytes) {
    id = LoadLe16(bytes + 0);
    type = LoadLe16(bytes + 2);
    secCount = LoadLe16(bytes + 4);
    nSectors = LoadLe16(bytes + 6);
    frameCount = LoadLe32(bytes + 8);
    frameSize = LoadLe32(bytes + 12);
}

bool CStrSectorHeader::Write(HMMIO file) {
    HeaderBytes bytes{};
    StoreCommon(bytes.data());
    return WriteHeaderBytes(file, bytes);
}

bool CStrSectorHeader::Read(HMMIO file) {
    HeaderBytes bytes;
    if (!ReadHeaderBytes(file, bytes))
        return false;
    LoadCommon(bytes.data());
    return true;
}

void CStrSectorHeader::Dump() {
    ReportWarningText("id: %d, frameCount: %d, nSectors: %d, secCount: %d, frameSize: %ld, type: "
                      "0x%lx\n",
                      id, static_cast<int>(frameCount), nSectors, secCount,
                      static_cast<long>(frameSize), static_cast<unsigned long>(type));
}

bool CStrVideoHeader::Write(HMMIO file) {
    // The three words stored below fill bytes 16 to 27, so the last four stay zero.
    HeaderBytes bytes{};
    StoreCommon(bytes.data());
    // For 320 x 240 the field is 0x00F00140, stored as 40 01 F0 00, so the width comes first.
    StoreLe32(bytes.data() + kCommonBytes, m_width_height);
    StoreLe32(bytes.data() + kCommonBytes + 4, kovaCom);
    StoreLe32(bytes.data() + kCommonBytes + 8, vlcHead);
    return WriteHeaderBytes(file, bytes);
}

bool CStrVideoHeader::Read(HMMIO file) {
    HeaderBytes bytes;
    if (!ReadHeaderBytes(file, bytes))
        return false;
    LoadCommon(bytes.data());
    m_width_height = LoadLe32(bytes.data() + kCommonBytes);
    kovaCom = LoadLe32(bytes.data() + kCommonBytes + 4);
    vlcHead = LoadLe32(bytes.data() + kCommonBytes + 8);
    return true;
}

void CStrVideoHeader::Dump() {
    ReportWarningText("-----------------------------------------\n"
                      "id: 0x%x\ntype: 0x%x\nsecCount: %d\nnSectors: %d\nframeCount: %lu\n"
                      "frameSize: %lu\nwidth: %d\nheight: %d\nkovaCom: 0x%lx\nvlcHead: 0x%lx\n",
                      id, type, secCount, nSectors, static_cast<unsigned long>(frameCount),
                      static_cast<unsigned long>(frameSize), GetWidth(), GetHeight(),
                      static_cast<unsigned long>(kovaCom), static_cast<unsigned long>(vlcHead));
}

void CStrVideoHeader::SetBitstreamWords(const std::uint8_t* bits, std::uint32_t size) {
    std::array<std::uint8_t, 8> head{};
    // Six bytes 01 02 03 04 05 06 give kovaCom 0x04030201 and vlcHead 0x00000605. The limit of 8
    // keeps a longer bitstream from running over head, and null bits gives two zero words.
    if (bits)
        std::memcpy(head.data(), bits, std::min<std::uint32_t>(size, head.size()));
    kovaCom = LoadLe32(head.data());
    vlcHead = LoadLe32(head.data() + 4);
}
