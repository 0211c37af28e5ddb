#pragma once
// Buffered file access with RIFF chunk navigation, in the shape the media classes
// call it: open for reading or create-and-write, read, write, seek, descend into and
// ascend out of chunks, close. Offsets are 64-bit; reads and writes report the bytes
// actually moved. A file made with MMIO_CREATE is a TargetFile: it takes its name
// when it is closed, whole, and an existing file of that name stays as it was until
// then; MMIO_WRITE alone writes an existing file in place.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/cache_line_allocator.h"

inline constexpr std::uint32_t MMIO_READ = 0x0;
inline constexpr std::uint32_t MMIO_WRITE = 0x1;
inline constexpr std::uint32_t MMIO_READWRITE = 0x2;
inline constexpr std::uint32_t MMIO_CREATE = 0x1000;
inline constexpr std::uint32_t MMIO_ALLOCBUF = 0x10000;

inline constexpr std::uint32_t MMIO_FINDCHUNK = 0x10;
inline constexpr std::uint32_t MMIO_FINDRIFF = 0x20;
inline constexpr std::uint32_t MMIO_FINDLIST = 0x40;
inline constexpr std::uint32_t MMIO_CREATERIFF = 0x20;
inline constexpr std::uint32_t MMIO_CREATELIST = 0x40;
inline constexpr std::uint32_t MMIO_DIRTY = 0x10000000;

inline constexpr std::uint32_t MMSYSERR_NOERROR = 0;
inline constexpr std::uint32_t MMIOERR_CHUNKNOTFOUND = 265;
inline constexpr std::uint32_t MMIOERR_CANNOTSEEK = 264;
inline constexpr std::uint32_t MMIOERR_CANNOTWRITE = 260;
inline constexpr std::uint32_t MMIOERR_CANNOTREAD = 261;

inline constexpr int SEEK_FROM_START = 0;   // SEEK_SET
inline constexpr int SEEK_FROM_CURRENT = 1; // SEEK_CUR
inline constexpr int SEEK_FROM_END = 2;     // SEEK_END

constexpr std::uint32_t mmioFOURCC(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24;
}

struct MMCKINFO {
    std::uint32_t ckid = 0;
    std::uint32_t cksize = 0;
    std::uint32_t fccType = 0;
    std::uint64_t dwDataOffset = 0; // first byte of the chunk's data (the form type for RIFF/LIST)
    std::uint32_t dwFlags = 0;
};

class TargetFile;

class MmioFile {
public:
    // Opens path; IsOpen() tells whether that worked.
    MmioFile(const std::string& path, std::uint32_t flags);
    ~MmioFile();
    MmioFile(const MmioFile&) = delete;
    MmioFile& operator=(const MmioFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // For reads at an offset that leave the position and buffer alone (pread).
    int Descriptor() const { return m_fd; }
    // Bytes read: fewer than asked at the end, 0 at the end, -1 on an error.
    std::int64_t Read(void* data, std::int64_t count);
    // The same for the bytes at offset, read straight into data, not through the
    // buffer: for reads that the buffer would only copy (whole frames), and the small
    // ones between them, which would fill it with the frame that follows. The
    // position ends after the bytes read.
    std::int64_t ReadUnbuffered(std::int64_t offset, void* data, std::int64_t count);
    // Bytes written; fewer than asked means the write failed.
    std::int64_t Write(const void* data, std::int64_t count);
    // New position, or -1.
    std::int64_t Seek(std::int64_t offset, int origin);
    std::int64_t Tell() const { return m_pos; }
    // Size of the file as it stands (buffered writes included).
    std::int64_t Size();
    std::uint32_t Descend(MMCKINFO& ck, const MMCKINFO* parent, std::uint32_t flags);
    std::uint32_t Ascend(MMCKINFO& ck, std::uint32_t flags);
    std::uint32_t CreateChunk(MMCKINFO& ck, std::uint32_t flags);
    // Flushes and closes (a new file then takes its name); 0 when every byte reached
    // the disk.
    std::uint32_t Close();
    // A new file handed over still without its name, flushed: false when a write
    // failed (or the file is no new one). The handle is closed.
    bool Release(TargetFile& file);
    // Closes a new file without giving it its name: nothing of it is left.
    void Discard();
    // True once any write or flush failed.
    bool WriteFailed() const { return m_writeFailed; }

private:
    bool FlushWrites();
    bool ReadExact(void* data, std::int64_t count);

    int m_fd = -1;
    std::unique_ptr<TargetFile> m_target; // owns m_fd for a new file
    bool m_writable = false;
    bool m_writeFailed = false;
    std::vector<std::uint8_t, CacheLineAllocator<std::uint8_t>> m_buf;
    std::int64_t m_bufStart = 0; // file offset of m_buf[0]
    std::int64_t m_bufLen = 0;   // valid bytes in m_buf (read data or pending writes)
    bool m_bufDirty = false;     // m_buf holds pending writes
    std::int64_t m_pos = 0;
    std::int64_t m_fileSize = 0; // size on disk, not counting pending writes
};

using HMMIO = MmioFile*;

// The call forms the media classes use; a null handle means the open failed.
HMMIO mmioOpen(const std::string& path, std::uint32_t flags);
std::int64_t mmioRead(HMMIO h, void* data, std::int64_t count);
std::int64_t mmioWrite(HMMIO h, const void* data, std::int64_t count);
std::int64_t mmioSeek(HMMIO h, std::int64_t offset, int origin);
std::uint32_t mmioDescend(HMMIO h, MMCKINFO* ck, const MMCKINFO* parent, std::uint32_t flags);
std::uint32_t mmioAscend(HMMIO h, MMCKINFO* ck, std::uint32_t flags);
std::uint32_t mmioCreateChunk(HMMIO h, MMCKINFO* ck, std::uint32_t flags);
// Closes and deletes the handle; 0 when all buffered data reached the disk.
std::uint32_t mmioClose(HMMIO h, std::uint32_t flags = 0);
// mmioWrite of count bytes, a short write reported ("Write error: ..."): the write
// every STR and interleave writer goes through. The count mmioWrite returned.
long CheckedMmioWrite(HMMIO file, const void* data, long count);

// The same file held by its owner: closed when the owner lets it go, on every path.
using MmioHandle = std::unique_ptr<MmioFile>;
// Null when the file cannot be opened.
MmioHandle OpenMmioFile(const std::string& path, std::uint32_t flags);
// Closes the owned file now (the handle is then empty): 0 as for mmioClose.
std::uint32_t mmioClose(MmioHandle& h);
