/*
 * One buffer serves both directions: it holds either bytes read from the file or one run of
 * pending writes, and m_bufDirty says which. Read and Write work at m_pos, which Seek moves
 * without touching the file; a read flushes pending writes first, and a write that cannot join
 * them drops what the buffer held. Descend, Ascend and CreateChunk are built on these calls and
 * leave the position where reading or writing goes on. A failed write is remembered, so Close
 * reports it even when its own flush succeeds.
 */
#include "platform/mmio.h"

#include "platform/descriptor_io.h"
#include "platform/regular_file.h"
#include "platform/riff_bytes.h"
#include "platform/target_file.h"
#include "platform/warning.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr std::int64_t kBufferSize = 256 * 1024;
constexpr std::uint32_t kRiff = mmioFOURCC('R', 'I', 'F', 'F');
constexpr std::uint32_t kList = mmioFOURCC('L', 'I', 'S', 'T');
} // namespace

MmioFile::MmioFile(const std::string& path, std::uint32_t flags) {
    m_writable = (flags & (MMIO_CREATE | MMIO_READWRITE | MMIO_WRITE)) != 0;
    // Only regular files: a FIFO would block the open, a device or directory has no
    // size to go by and keeps nothing written to it.
    if (flags & MMIO_CREATE) {
        // A new file takes the name only at the close, whole.
        m_target = std::make_unique<TargetFile>();
        if (!m_target->Create(path)) {
            m_target.reset();
            return;
        }
        m_fd = m_target->Descriptor();
    } else {
        // The size comes with the check that the file is a regular one.
        m_fd = m_writable ? OpenRegularFileForWriting(path, (flags & MMIO_READWRITE) ? O_RDWR : 0,
                                                      &m_fileSize)
                          : OpenRegularFileForReading(path, &m_fileSize);
        if (m_fd < 0)
            return;
    }
    m_buf.resize(kBufferSize);
}

MmioFile::~MmioFile() {
    // An open new file is committed here as by an explicit Close, with the result lost; call
    // Discard first to leave nothing.
    Close();
}

// Writes the pending run at its own offset, wherever m_pos is. The buffer is empty afterwards even
// on failure: the bytes are not tried again, and m_writeFailed keeps the fact.
bool MmioFile::FlushWrites() {
    if (!m_bufDirty)
        return true;
    m_bufDirty = false;
    const std::int64_t n = PwriteAll(m_fd, m_buf.data(), m_bufLen, m_bufStart);
    if (n > 0)
        m_fileSize = std::max(m_fileSize, m_bufStart + n);
    const bool ok = n == m_bufLen;
    if (!ok)
        m_writeFailed = true;
    m_bufLen = 0;
    return ok;
}

// Copies what the buffer covers at m_pos, refills it there, and repeats. With bytes 0 to 262143
// buffered and m_pos at 262000, a read of 1000 copies 144, refills at 262144 and copies the other
// 856. An error after some bytes have arrived returns their count; the next call meets the error
// again or goes on.
std::int64_t MmioFile::Read(void* data, std::int64_t count) {
    if (m_fd < 0)
        return -1;
    if (count <= 0)
        return 0;
    if (m_bufDirty && !FlushWrites())
        return -1;
    auto* out = static_cast<std::uint8_t*>(data);
    std::int64_t done = 0;
    while (done < count) {
        if (m_pos >= m_bufStart && m_pos < m_bufStart + m_bufLen) {
            const std::int64_t n = std::min(count - done, m_bufStart + m_bufLen - m_pos);
            std::memcpy(out + done, m_buf.data() + (m_pos - m_bufStart), static_cast<size_t>(n));
            done += n;
            m_pos += n;
            continue;
        }
        const std::int64_t want = count - done;
        // A remainder of at least a whole buffer goes straight to the caller, which saves the
        // copy.
        if (want >= kBufferSize) {
            const std::int64_t n = PreadAll(m_fd, out + done, want, m_pos);
            if (n < 0)
                return done ? done : -1;
            done += n;
            m_pos += n;
            break;
        }
        const std::int64_t n = PreadAll(m_fd, m_buf.data(), kBufferSize, m_pos);
        if (n < 0)
            return done ? done : -1;
        if (n == 0)
            break; // the end: keep what the buffer holds for seeks back into it
        m_bufStart = m_pos;
        m_bufLen = n;
    }
    return done;
}

std::int64_t MmioFile::ReadUnbuffered(std::int64_t offset, void* data, std::int64_t count) {
    if (m_fd < 0 || offset < 0)
        return -1;
    if (count <= 0)
        return 0;
    // Pending bytes are not in the file yet, so a direct read would miss them.
    if (m_bufDirty && !FlushWrites())
        return -1;
    const std::int64_t n = PreadAll(m_fd, data, count, offset);
    if (n > 0)
        m_pos = offset + n;
    return n;
}

std::int64_t MmioFile::Write(const void* data, std::int64_t count) {
    if (m_fd < 0 || !m_writable)
        return -1;
    if (count <= 0)
        return 0;
    const auto* in = static_cast<const std::uint8_t*>(data);
    // Pending writes take more bytes in place while they stay one run within the
    // buffer, so patching a header just written costs no flush.
    const std::int64_t offset = m_pos - m_bufStart;
    // With a 12-byte header pending at 0, four bytes written at 4 replace bytes 4 to 7 and
    // m_bufLen stays 12. An offset past m_bufLen would leave a gap of stale bytes in the run, so
    // it takes the flush below.
    if (m_bufDirty && offset >= 0 && offset <= m_bufLen && offset + count <= kBufferSize) {
        std::memcpy(m_buf.data() + offset, in, static_cast<size_t>(count));
        m_bufLen = std::max(m_bufLen, offset + count);
        m_pos += count;
        return count;
    }
    // The failed bytes came from earlier calls; none of the present ones were taken, hence 0.
    if (m_bufDirty && !FlushWrites())
        return 0;
    m_bufStart = m_pos; // drop any read-ahead: it may overlap what is written now
    m_bufLen = 0;
    if (count >= kBufferSize) {
        const std::int64_t n = PwriteAll(m_fd, in, count, m_pos);
        if (n > 0) {
            m_pos += n;
            m_fileSize = std::max(m_fileSize, m_pos);
        }
        if (n != count)
            m_writeFailed = true;
        m_bufStart = m_pos;
        return std::max<std::int64_t>(n, 0);
    }
    // The count returned from here means buffered, not written: a disk error shows at a later
    // flush.
    std::memcpy(m_buf.data(), in, static_cast<size_t>(count));
    m_bufLen = count;
    m_bufDirty = true;
    m_pos += count;
    return count;
}

// Pending writes may lie inside the file or reach past its end, so the larger end counts: 100
// bytes on disk and 20 pending at 90 give 110.
std::int64_t MmioFile::Size() {
    std::int64_t size = m_fileSize;
    if (m_bufDirty)
        size = std::max(size, m_bufStart + m_bufLen);
    return size;
}

// The buffer stays as it is, so a short seek back costs no new read. A position past the end is
// accepted; a negative or overflowing one is refused and m_pos stays.
std::int64_t MmioFile::Seek(std::int64_t offset, int origin) {
    if (m_fd < 0)
        return -1;
    std::int64_t base = 0;
    if (origin == SEEK_FROM_CURRENT)
        base = m_pos;
    else if (origin == SEEK_FROM_END)
        base = Size();
    else if (origin != SEEK_FROM_START)
        return -1;
    std::int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        return -1;
    m_pos = target;
    return m_pos;
}

bool MmioFile::ReadExact(void* data, std::int64_t count) {
    return Read(data, count) == count;
}

// Walks the chunks from the current position to the end of parent, or of the file without one. ck
// brings in the wanted ckid or fccType and takes the found chunk's values; with no find flag the
// next chunk matches. When nothing matches, ck is unchanged and the position is back where it
// began.
std::uint32_t MmioFile::Descend(MMCKINFO& ck, const MMCKINFO* parent, std::uint32_t flags) {
    if (m_fd < 0)
        return MMIOERR_CANNOTREAD;
    std::int64_t end = Size();
    if (parent)
        end = std::min<std::int64_t>(end, static_cast<std::int64_t>(parent->dwDataOffset) +
                                              parent->cksize);
    const std::uint32_t wantId = ck.ckid;
    const std::uint32_t wantType = ck.fccType;
    const std::int64_t start = m_pos;
    const auto notFound = [&] {
        Seek(start, SEEK_FROM_START);
        return MMIOERR_CHUNKNOTFOUND;
    };
    // Every step moves on by at least a chunk header, so a bogus size cannot loop.
    std::int64_t pos = start;
    for (;;) {
        if (pos + 8 > end)
            return notFound();
        std::uint8_t head[12];
        Seek(pos, SEEK_FROM_START);
        if (!ReadExact(head, 8))
            return notFound();
        const std::uint32_t id = LoadLe32(head);
        const std::uint32_t size = LoadLe32(head + 4);
        std::uint32_t type = 0;
        const bool isContainer = id == kRiff || id == kList;
        // The form type is read only where both the chunk's size and the enclosing end leave room
        // for it; otherwise type stays 0.
        if (isContainer && size >= 4 && pos + 12 <= end && ReadExact(head + 8, 4))
            type = LoadLe32(head + 8);
        bool match = false;
        if (flags & MMIO_FINDRIFF)
            match = id == kRiff && type == wantType;
        else if (flags & MMIO_FINDLIST)
            match = id == kList && type == wantType;
        else if (flags & MMIO_FINDCHUNK)
            match = id == wantId;
        else
            match = true;
        if (match) {
            ck.ckid = id;
            ck.cksize = size;
            ck.fccType = type;
            ck.dwDataOffset = static_cast<std::uint64_t>(pos + 8);
            ck.dwFlags = 0;
            // A container is entered past its form type, at its first subchunk, while dwDataOffset
            // still points at the form type.
            Seek(pos + 8 + (isContainer ? 4 : 0), SEEK_FROM_START);
            return MMSYSERR_NOERROR;
        }
        // An odd chunk is followed by a pad byte that its size leaves out: size 5 at 12 puts the
        // next header at 12 + 8 + 5 + 1 = 26.
        pos += 8 + static_cast<std::int64_t>(size) + (size & 1);
    }
}

// A chunk begun by CreateChunk still carries MMIO_DIRTY and gets its size written now; one found
// by Descend is skipped by its recorded size.
std::uint32_t MmioFile::Ascend(MMCKINFO& ck, std::uint32_t) {
    if (m_fd < 0)
        return MMIOERR_CANNOTSEEK;
    if (ck.dwFlags & MMIO_DIRTY) {
        const std::int64_t dataStart = static_cast<std::int64_t>(ck.dwDataOffset);
        // The data is taken to end at m_pos, not at the furthest byte written, so a caller that
        // has seeked back must return to the end first.
        const std::int64_t end = std::max(m_pos, dataStart);
        const std::int64_t size = end - dataStart;
        if (size > UINT32_MAX)
            return MMIOERR_CANNOTWRITE;
        ck.cksize = static_cast<std::uint32_t>(size);
        std::uint8_t le[4];
        StoreLe32(le, ck.cksize);
        // The size field is the four bytes before the data. With data from 20 and the position at
        // 25, a 5 goes to 16, then a pad byte at 25 leaves the position at 26.
        Seek(dataStart - 4, SEEK_FROM_START);
        if (Write(le, 4) != 4)
            return MMIOERR_CANNOTWRITE;
        Seek(end, SEEK_FROM_START);
        if (size & 1) {
            const std::uint8_t pad = 0;
            if (Write(&pad, 1) != 1)
                return MMIOERR_CANNOTWRITE;
        }
        ck.dwFlags &= ~MMIO_DIRTY;
        return MMSYSERR_NOERROR;
    }
    const std::int64_t next =
        static_cast<std::int64_t>(ck.dwDataOffset) + ck.cksize + (ck.cksize & 1);
    return Seek(next, SEEK_FROM_START) < 0 ? MMIOERR_CANNOTSEEK : MMSYSERR_NOERROR;
}

// Writes the header with whatever ck.cksize holds; Ascend puts the real size there later. Nested
// chunks must be ascended innermost first, so that the outer size includes the inner data and
// padding.
std::uint32_t MmioFile::CreateChunk(MMCKINFO& ck, std::uint32_t flags) {
    if (m_fd < 0 || !m_writable)
        return MMIOERR_CANNOTWRITE;
    if (flags & MMIO_CREATERIFF)
        ck.ckid = kRiff;
    else if (flags & MMIO_CREATELIST)
        ck.ckid = kList;
    const bool isContainer = ck.ckid == kRiff || ck.ckid == kList;
    std::uint8_t head[12];
    StoreLe32(head, ck.ckid);
    StoreLe32(head + 4, ck.cksize);
    StoreLe32(head + 8, ck.fccType);
    const std::int64_t n = isContainer ? 12 : 8;
    const std::int64_t start = m_pos;
    if (Write(head, n) != n)
        return MMIOERR_CANNOTWRITE;
    ck.dwDataOffset = static_cast<std::uint64_t>(start + 8);
    ck.dwFlags = MMIO_DIRTY;
    return MMSYSERR_NOERROR;
}

std::uint32_t MmioFile::Close() {
    if (m_fd < 0)
        return MMSYSERR_NOERROR;
    // The buffered tail must be in the file before the commit gives it its name.
    bool ok = FlushWrites();
    if (m_target)
        ok = m_target->Commit() && ok;
    else if (::close(m_fd) != 0 && m_writable)
        ok = false;
    m_target.reset();
    m_fd = -1;
    if (!ok)
        m_writeFailed = true;
    return ok && !m_writeFailed ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
}

bool MmioFile::Release(TargetFile& file) {
    if (m_fd < 0 || !m_target)
        return false;
    const bool ok = FlushWrites() && !m_writeFailed;
    // The descriptor moves along with its owner, so m_fd is only forgotten, not closed. The file
    // is handed over even when a write failed, and the caller decides what becomes of it.
    file = std::move(*m_target);
    m_target.reset();
    m_fd = -1;
    return ok;
}

// Pending writes are dropped unflushed. An existing file opened in place is merely closed, and
// what was already flushed to it stays.
void MmioFile::Discard() {
    m_bufDirty = false;
    if (m_target)
        m_target->Discard();
    else if (m_fd >= 0)
        ::close(m_fd);
    m_target.reset();
    m_fd = -1;
}

MmioHandle OpenMmioFile(const std::string& path, std::uint32_t flags) {
    auto file = std::make_unique<MmioFile>(path, flags);
    return file->IsOpen() ? std::move(file) : nullptr;
}

HMMIO mmioOpen(const std::string& path, std::uint32_t flags) {
    return OpenMmioFile(path, flags).release();
}
std::int64_t mmioRead(HMMIO h, void* data, std::int64_t count) {
    return h ? h->Read(data, count) : -1;
}
std::int64_t mmioWrite(HMMIO h, const void* data, std::int64_t count) {
    return h ? h->Write(data, count) : -1;
}
std::int64_t mmioSeek(HMMIO h, std::int64_t offset, int origin) {
    return h ? h->Seek(offset, origin) : -1;
}
std::uint32_t mmioDescend(HMMIO h, MMCKINFO* ck, const MMCKINFO* parent, std::uint32_t flags) {
    return h && ck ? h->Descend(*ck, parent, flags) : MMIOERR_CHUNKNOTFOUND;
}
std::uint32_t mmioAscend(HMMIO h, MMCKINFO* ck, std::uint32_t flags) {
    return h && ck ? h->Ascend(*ck, flags) : MMIOERR_CANNOTSEEK;
}
std::uint32_t mmioCreateChunk(HMMIO h, MMCKINFO* ck, std::uint32_t flags) {
    return h && ck ? h->CreateChunk(*ck, flags) : MMIOERR_CANNOTWRITE;
}
std::uint32_t mmioClose(MmioHandle& h) {
    // The owner is emptied first, because the call deletes the file itself.
    return mmioClose(h.release());
}

std::uint32_t mmioClose(HMMIO h, std::uint32_t) {
    if (!h)
        return MMSYSERR_NOERROR;
    const std::uint32_t r = h->Close();
    delete h;
    return r;
}

long CheckedMmioWrite(HMMIO file, const void* data, long count) {
    const long written = static_cast<long>(mmioWrite(file, data, count));
    // A null or closed handle gives -1, which is reported like a short write.
    if (written < count)
        ReportWarningText("Write error: Couldn't write %ld bytes(%ld).", count, written);
    return written;
}
