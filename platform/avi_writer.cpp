/*
 * Builds an AVI file front to back, then goes back to fill in what was unknown at the start. The
 * first Write, or Close if nothing was written, lays down the header with zeroed or JUNK room and
 * opens the movi list. Write then appends chunks and notes them per stream; when a RIFF would pass
 * its limit, its indexes are written, it is closed and another is opened. Close ends the last RIFF
 * and has PatchHeader overwrite the reserved room in place. A failure recorded in m_status is
 * final and stops later writing, while a bad call only sets the error text.
 */
#include "platform/avi_writer.h"

#include "platform/message_text.h"

#include <algorithm>
#include <cstdio>

#include "platform/riff_bytes.h"

namespace {

// Payload of the odml list: its 4-byte type, then the dmlh chunk with header. The JUNK placeholder
// has this same payload size, so the list can replace it exactly.
constexpr std::uint32_t kOdmlListBytes = 4 + kChunkHeaderBytes + kDmlhBytes;
constexpr std::uint32_t kMaxChunkBytes = 0xFFFFFFF0u; // room for the header and pad byte

// Two decimal digits and two letters: stream 12 with 'w', 'b' gives "12wb".
std::uint32_t ChunkId(int stream, char a, char b) {
    return mmioFOURCC(static_cast<char>('0' + stream / 10), static_cast<char>('0' + stream % 10), a,
                      b);
}

std::uint32_t Clamp32(std::uint64_t v) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, UINT32_MAX));
}

// Lays out the strh payload in file order. The size is the same whatever the values, which lets
// PatchHeader overwrite the record once the length is known.
std::vector<std::uint8_t> StreamHeader(const AviStreamInfo& i) {
    LeWriter w;
    w.U32(i.type);
    w.U32(i.handler);
    w.U32(i.flags);
    w.U16(i.priority);
    w.U16(i.language);
    w.U32(i.initialFrames);
    w.U32(i.scale);
    w.U32(i.rate);
    w.U32(i.start);
    w.U32(i.length);
    w.U32(i.suggestedBufferSize);
    w.U32(i.quality);
    w.U32(i.sampleSize);
    w.U16(static_cast<std::uint16_t>(i.frameLeft));
    w.U16(static_cast<std::uint16_t>(i.frameTop));
    w.U16(static_cast<std::uint16_t>(i.frameRight));
    w.U16(static_cast<std::uint16_t>(i.frameBottom));
    return w.Bytes();
}

// A chunk header followed by its data, as one record.
std::vector<std::uint8_t> ChunkRecord(std::uint32_t id, std::span<const std::uint8_t> data) {
    LeWriter w;
    w.U32(id);
    w.U32(static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> out = w.Bytes();
    out.insert(out.end(), data.begin(), data.end());
    // RIFF chunks start on even offsets, but the size field leaves out the pad byte: 5 data bytes
    // give a 14-byte record whose size says 5.
    if (data.size() & 1)
        out.push_back(0);
    return out;
}

} // namespace

AviWriter::AviWriter(const std::string& path, AviWriterOptions options) : m_options(options) {
    // With no entries the index room could not describe even the first RIFF. At 1 the file stays a
    // single RIFF, since StartNextRiff refuses to open a second.
    m_options.superIndexEntries = std::max<std::uint32_t>(m_options.superIndexEntries, 1);
    m_file = std::make_unique<MmioFile>(path, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    if (!m_file->IsOpen()) {
        m_status = AviStatus::CannotOpen;
        m_error = "cannot create the file";
    }
}

AviWriter::~AviWriter() {
    // The status is lost here, so a caller that must know whether the end of the file was written
    // calls Close itself.
    Close();
}

// Leaves m_status alone, so the writer stays usable after a rejected call; the status returned is
// the only sign of it besides the text.
AviStatus AviWriter::Fail(AviStatus status, std::string text) {
    m_error = std::move(text);
    return status;
}

// Keeps the first failure: once m_status is no longer Ok, later errors change neither it nor its
// text.
AviStatus AviWriter::WriteFailed() {
    if (m_status == AviStatus::Ok) {
        m_status = AviStatus::WriteFailed;
        m_error = "cannot write the file";
    }
    return m_status;
}

// A short write counts as a failure.
bool AviWriter::Put(const void* data, std::uint64_t count) {
    return m_file->Write(data, static_cast<std::int64_t>(count)) ==
           static_cast<std::int64_t>(count);
}

// Moves the file position, so it must not be used while chunks are still being appended;
// PatchHeader runs after the last RIFF is closed.
bool AviWriter::PutAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    return m_file->Seek(static_cast<std::int64_t>(offset), SEEK_FROM_START) >= 0 &&
           Put(bytes.data(), bytes.size());
}

int AviWriter::CreateStream(const AviStreamInfo& info) {
    // WriteHeader lays out one strl list per stream, so the set of streams is fixed once it has
    // run.
    if (!IsOpen() || m_headerWritten || static_cast<int>(m_streams.size()) >= kAviMaxStreams) {
        Fail(AviStatus::BadCall, "streams are declared before the first write");
        return -1;
    }
    Stream s;
    s.info = info;
    // Write counts the length up from zero and uses it as the next expected position, so a
    // caller's value must not survive.
    s.info.length = 0;
    const int number = static_cast<int>(m_streams.size());
    s.chunkId =
        info.type == streamtypeAUDIO ? ChunkId(number, 'w', 'b') : ChunkId(number, 'd', 'b');
    m_streams.push_back(std::move(s));
    return number;
}

AviStatus AviWriter::SetFormat(int stream, std::span<const std::uint8_t> format) {
    if (!IsOpen())
        return m_status;
    if (stream < 0 || stream >= static_cast<int>(m_streams.size()) || m_headerWritten ||
        format.size() > kAviMaxFormatBytes)
        return Fail(AviStatus::BadCall, "formats are set before the first write");
    m_streams[stream].format.assign(format.begin(), format.end());
    return AviStatus::Ok;
}

AviStatus AviWriter::WriteHeader() {
    // Set before any output, so a header that fails halfway is not begun a second time.
    m_headerWritten = true;
    m_riff = {};
    m_riff.fccType = kFccAvi;
    if (m_file->CreateChunk(m_riff, MMIO_CREATERIFF) != MMSYSERR_NOERROR)
        return WriteFailed();
    MMCKINFO hdrl{};
    hdrl.fccType = kFccHdrl;
    if (m_file->CreateChunk(hdrl, MMIO_CREATELIST) != MMSYSERR_NOERROR)
        return WriteFailed();
    // The main header and the stream headers are written again, complete, at the end.
    m_avihOffset = static_cast<std::uint64_t>(m_file->Tell());
    // One zeroed buffer serves both avih and the index room, so it takes the larger of the two
    // sizes; first() below may not ask for more than it holds.
    std::vector<std::uint8_t> room(std::max<std::uint32_t>(
        kAvihBytes, kIndexHeaderBytes + kSuperIndexEntryBytes * m_options.superIndexEntries));
    if (!Put(ChunkRecord(kFccAvih, std::span(room).first(kAvihBytes)).data(),
             kChunkHeaderBytes + kAvihBytes))
        return WriteFailed();
    for (Stream& s : m_streams) {
        MMCKINFO strl{};
        strl.fccType = kFccStrl;
        if (m_file->CreateChunk(strl, MMIO_CREATELIST) != MMSYSERR_NOERROR)
            return WriteFailed();
        // Taken before the record is written, so it points at the chunk header, not the data.
        s.strhOffset = static_cast<std::uint64_t>(m_file->Tell());
        const auto strh = ChunkRecord(kFccStrh, StreamHeader(s.info));
        const auto strf = ChunkRecord(kFccStrf, s.format);
        // Room for the OpenDML super index, left as JUNK unless the file needs it.
        s.indexRoomOffset = s.strhOffset + strh.size() + strf.size();
        // Has the same payload size as the indx chunk PatchHeader may put here, so nothing after
        // it has to move.
        const auto junk = ChunkRecord(
            kFccJunk, std::span(room).first(kIndexHeaderBytes +
                                            kSuperIndexEntryBytes * m_options.superIndexEntries));
        if (!Put(strh.data(), strh.size()) || !Put(strf.data(), strf.size()) ||
            !Put(junk.data(), junk.size()) || m_file->Ascend(strl, 0) != MMSYSERR_NOERROR)
            return WriteFailed();
    }
    m_odmlRoomOffset = static_cast<std::uint64_t>(m_file->Tell());
    const auto odmlRoom = ChunkRecord(kFccJunk, std::vector<std::uint8_t>(kOdmlListBytes));
    if (!Put(odmlRoom.data(), odmlRoom.size()) || m_file->Ascend(hdrl, 0) != MMSYSERR_NOERROR)
        return WriteFailed();
    // Both movi and the RIFF stay open on return; EndRiff ascends from them, which fills in their
    // sizes.
    m_movi = {};
    m_movi.fccType = kFccMovi;
    if (m_file->CreateChunk(m_movi, MMIO_CREATELIST) != MMSYSERR_NOERROR)
        return WriteFailed();
    m_riffCount = 1;
    return AviStatus::Ok;
}

// Size the current RIFF would have if this chunk were added and the RIFF then closed, indexes
// included. The new chunk's stream is not known here, so each stream is counted with one entry
// more than it has; the result errs on the high side.
std::uint64_t AviWriter::RiffBytesAfter(std::uint32_t chunkBytes) const {
    const std::uint64_t riffStart = m_riff.dwDataOffset - kChunkHeaderBytes;
    std::uint64_t bytes = static_cast<std::uint64_t>(m_file->Tell()) - riffStart +
                          kChunkHeaderBytes + chunkBytes + (chunkBytes & 1);
    for (const Stream& s : m_streams)
        bytes +=
            kChunkHeaderBytes + kIndexHeaderBytes + kStdIndexEntryBytes * (s.riffChunks.size() + 1);
    // Only the first RIFF carries an idx1.
    if (m_riffCount == 1)
        bytes += kChunkHeaderBytes + kIdx1EntryBytes * (m_idx1.size() + 1);
    return bytes;
}

AviStatus AviWriter::Write(int stream, std::uint32_t start, std::uint32_t samples,
                           std::span<const std::uint8_t> data, std::uint32_t flags) {
    if (!IsOpen() || m_closed)
        return m_closed && IsOpen() ? Fail(AviStatus::BadCall, "the file is closed") : m_status;
    if (stream < 0 || stream >= static_cast<int>(m_streams.size()))
        return Fail(AviStatus::NoStream, "no such stream");
    if (data.size() > kMaxChunkBytes)
        return Fail(AviStatus::BadCall, "chunk too big");
    if (!m_headerWritten && WriteHeader() != AviStatus::Ok)
        return m_status;
    Stream& s = m_streams[stream];
    // No gaps or overlaps: after 3 samples the next write must start at 3.
    if (start != s.info.length) {
        return Fail(AviStatus::BadCall,
                    MessageText("sample %u written at position %u: samples go in order", start,
                                s.info.length));
    }
    const auto size = static_cast<std::uint32_t>(data.size());
    const bool riffHasChunks = std::any_of(m_streams.begin(), m_streams.end(),
                                           [](const Stream& t) { return !t.riffChunks.empty(); });
    // The first chunk of a RIFF goes in whatever its size. Without that test, a chunk larger than
    // the limit would close a RIFF that holds nothing.
    if (riffHasChunks && RiffBytesAfter(size) > m_options.riffLimit &&
        StartNextRiff() != AviStatus::Ok)
        return m_status;
    // Read after a possible change of RIFF, so the offsets below belong to the movi list that is
    // now open.
    const auto at = static_cast<std::uint64_t>(m_file->Tell());
    std::uint8_t head[kChunkHeaderBytes];
    StoreLe32(head, s.chunkId);
    StoreLe32(head + 4, size);
    const std::uint8_t pad = 0;
    if (!Put(head, sizeof head) || !Put(data.data(), size) || ((size & 1) && !Put(&pad, 1)))
        return WriteFailed();
    const bool key = (flags & AVIIF_KEYFRAME) != 0;
    // This offset is that of the data, past the chunk header, while the idx1 entry below points at
    // the header, counted from the movi type. The first chunk of the file thus has idx1 offset 4,
    // right after those four letters.
    s.riffChunks.push_back({at + kChunkHeaderBytes, size, key});
    s.riffSamples += samples;
    if (m_riffCount == 1) {
        m_idx1.push_back({s.chunkId, key ? AVIIF_KEYFRAME : 0u,
                          static_cast<std::uint32_t>(at - m_movi.dwDataOffset), size});
        ++s.firstRiffChunks;
    }
    // Advanced only once the chunk is written, so a failed write adds nothing to the stream's
    // length.
    s.info.length += samples;
    return AviStatus::Ok;
}

// Writes one ix## chunk for each stream with chunks in this RIFF, then empties the per-RIFF lists.
// It must run while movi is open, as these chunks belong inside that list.
AviStatus AviWriter::WriteChunkIndexes() {
    for (std::size_t n = 0; n < m_streams.size(); ++n) {
        Stream& s = m_streams[n];
        // Such a stream gets no super index entry for this RIFF either, so its entry count can be
        // lower than the RIFF count.
        if (s.riffChunks.empty())
            continue;
        // Entries hold 32-bit distances from this 64-bit base, which is how chunks far into a
        // large file stay addressable.
        const std::uint64_t base = m_movi.dwDataOffset;
        LeWriter w;
        w.U32(
            mmioFOURCC('i', 'x', static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)));
        w.U32(static_cast<std::uint32_t>(kIndexHeaderBytes +
                                         kStdIndexEntryBytes * s.riffChunks.size()));
        // Each entry is two 32-bit words: offset and size.
        w.U16(2);
        w.U8(0);
        w.U8(AVI_INDEX_OF_CHUNKS);
        w.U32(static_cast<std::uint32_t>(s.riffChunks.size()));
        w.U32(s.chunkId);
        w.U64(base);
        w.U32(0);
        for (const Chunk& c : s.riffChunks) {
            w.U32(static_cast<std::uint32_t>(c.offset - base));
            // The size and the not-a-key-frame flag share one word; a key frame's word is the
            // plain size.
            w.U32(c.size | (c.key ? 0u : kStdIndexNotKey));
        }
        const auto at = static_cast<std::uint64_t>(m_file->Tell());
        if (!Put(w.Bytes().data(), w.Size()))
            return WriteFailed();
        // The super index refers to the ix## chunk from its header on, so both offset and size
        // include that header. The duration is in samples, not chunks.
        s.indexes.push_back({at, static_cast<std::uint32_t>(w.Size()), s.riffSamples});
        s.riffChunks.clear();
        s.riffSamples = 0;
    }
    return AviStatus::Ok;
}

// Closes movi, then the RIFF. The idx1 chunk goes between the two, because it lies inside the RIFF
// but after the movi list.
AviStatus AviWriter::EndRiff() {
    if (m_file->Ascend(m_movi, 0) != MMSYSERR_NOERROR)
        return WriteFailed();
    if (m_riffCount == 1) {
        LeWriter w;
        w.U32(kFccIdx1);
        w.U32(static_cast<std::uint32_t>(kIdx1EntryBytes * m_idx1.size()));
        for (const Idx1Entry& e : m_idx1) {
            w.U32(e.id);
            w.U32(e.flags);
            w.U32(e.offset);
            w.U32(e.size);
        }
        if (!Put(w.Bytes().data(), w.Size()))
            return WriteFailed();
    }
    if (m_file->Ascend(m_riff, 0) != MMSYSERR_NOERROR)
        return WriteFailed();
    return AviStatus::Ok;
}

AviStatus AviWriter::StartNextRiff() {
    // Each RIFF can add one entry to a stream's super index, so the RIFF count may not pass the
    // room kept: with 256 entries, RIFF 257 is refused. This ends all writing, and Close then only
    // closes the file.
    if (static_cast<std::uint32_t>(m_riffCount) >= m_options.superIndexEntries) {
        m_status = AviStatus::WriteFailed;
        m_error = "the file grows past the room kept for its index";
        return m_status;
    }
    // The order matters: EndRiff closes the movi list that the ix## chunks have to be in.
    if (WriteChunkIndexes() != AviStatus::Ok || EndRiff() != AviStatus::Ok)
        return m_status;
    m_riff = {};
    m_riff.fccType = kFccAvix;
    m_movi = {};
    m_movi.fccType = kFccMovi;
    if (m_file->CreateChunk(m_riff, MMIO_CREATERIFF) != MMSYSERR_NOERROR ||
        m_file->CreateChunk(m_movi, MMIO_CREATELIST) != MMSYSERR_NOERROR)
        return WriteFailed();
    ++m_riffCount;
    return AviStatus::Ok;
}

AviStatus AviWriter::PatchHeader() {
    // Frame size and rate come from the first video stream's format and header.
    const Stream* video = nullptr;
    for (const Stream& s : m_streams)
        if (s.info.type == streamtypeVIDEO && !video)
            video = &s;
    std::uint32_t width = 0, height = 0, usPerFrame = 0, suggested = 0, totalFrames = 0;
    std::uint64_t bytesPerSec = 0;
    for (const Stream& s : m_streams) {
        suggested = std::max(suggested, s.info.suggestedBufferSize);
        // A zero scale would divide by zero. The rate assumes full buffers: 20000 bytes at 25/1
        // adds 500000 bytes per second.
        if (s.info.scale)
            bytesPerSec +=
                static_cast<std::uint64_t>(s.info.suggestedBufferSize) * s.info.rate / s.info.scale;
    }
    if (video) {
        // Twelve bytes reach just past the width at 4 and the height at 8 of a bitmap header; a
        // shorter format leaves both zero.
        if (video->format.size() >= 12) {
            width = LoadLe32(video->format.data() + 4);
            const auto h = static_cast<std::int32_t>(LoadLe32(video->format.data() + 8));
            // A top-down bitmap has a negative height, so -240 becomes 240. Widening first keeps
            // the negation of the lowest 32-bit value from overflowing.
            height = static_cast<std::uint32_t>(h < 0 ? -static_cast<std::int64_t>(h) : h);
        }
        // Microseconds per frame, rounded down: rate 25, scale 1 gives 40000; rate 30000, scale
        // 1001 gives 33366.
        if (video->info.rate)
            usPerFrame = Clamp32(1000000ull * video->info.scale / video->info.rate);
        // Counts the video chunks of the first RIFF only; the length over all RIFFs goes into dmlh
        // below.
        totalFrames = video->firstRiffChunks;
    }
    LeWriter avih;
    avih.U32(kFccAvih);
    avih.U32(kAvihBytes);
    avih.U32(usPerFrame);
    avih.U32(Clamp32(bytesPerSec));
    avih.U32(0);
    avih.U32(AVIF_HASINDEX);
    avih.U32(totalFrames);
    avih.U32(0);
    avih.U32(static_cast<std::uint32_t>(m_streams.size()));
    avih.U32(suggested);
    avih.U32(width);
    avih.U32(height);
    avih.Zeros(16);
    if (!PutAt(m_avihOffset, avih.Bytes()))
        return WriteFailed();
    for (const Stream& s : m_streams)
        if (!PutAt(s.strhOffset + kChunkHeaderBytes, StreamHeader(s.info)))
            return WriteFailed();
    // A single RIFF is fully described by idx1, so the reserved room stays JUNK.
    if (m_riffCount == 1)
        return AviStatus::Ok;
    for (const Stream& s : m_streams) {
        LeWriter w;
        w.U32(kFccIndx);
        w.U32(kIndexHeaderBytes + kSuperIndexEntryBytes * m_options.superIndexEntries);
        // Four 32-bit words per entry: a 64-bit offset takes two, then size and duration.
        w.U16(4);
        w.U8(0);
        w.U8(AVI_INDEX_OF_INDEXES);
        w.U32(static_cast<std::uint32_t>(s.indexes.size()));
        w.U32(s.chunkId);
        w.Zeros(12);
        for (const auto& ix : s.indexes) {
            w.U64(ix.offset);
            w.U32(ix.size);
            w.U32(ix.duration);
        }
        // Unused entries are zeroed to fill the reserved room. The subtraction cannot go below
        // zero, because StartNextRiff caps the number of RIFFs.
        w.Zeros(kSuperIndexEntryBytes * (m_options.superIndexEntries - s.indexes.size()));
        if (!PutAt(s.indexRoomOffset, w.Bytes()))
            return WriteFailed();
    }
    LeWriter odml;
    odml.U32(kFccList);
    odml.U32(kOdmlListBytes);
    odml.U32(kFccOdml);
    odml.U32(kFccDmlh);
    odml.U32(kDmlhBytes);
    odml.U32(video ? video->info.length : 0);
    odml.Zeros(kDmlhBytes - 4);
    if (!PutAt(m_odmlRoomOffset, odml.Bytes()))
        return WriteFailed();
    return AviStatus::Ok;
}

// Each step runs only while the status is Ok. Patching comes last because it moves the file
// position away from the end.
AviStatus AviWriter::Close() {
    if (m_closed || m_status == AviStatus::CannotOpen)
        return m_status;
    m_closed = true;
    // With no samples written, this still produces a file with headers and an empty movi list.
    if (m_status == AviStatus::Ok && !m_headerWritten)
        WriteHeader();
    // The last RIFF of a longer file has not had its ix## chunks yet; a single RIFF does without
    // them.
    if (m_status == AviStatus::Ok && m_riffCount > 1)
        WriteChunkIndexes();
    if (m_status == AviStatus::Ok && EndRiff() == AviStatus::Ok)
        PatchHeader();
    // Runs after earlier failures too, so the file is released. An error here turns Ok into
    // WriteFailed but does not replace an earlier one.
    if (m_file->Close() != MMSYSERR_NOERROR)
        WriteFailed();
    return m_status;
}
