/*
 * Opens a RIFF AVI file, builds for its streams a list of where their chunks lie, and serves reads
 * from these lists. The constructor runs Parse, which gathers stream headers and movi lists before
 * BuildIndexes fills the entries from an OpenDML index, from idx1 or by walking the movi lists.
 * FinishStream then settles length and sample size, and a sample size of 0 means that a stream is
 * read by chunk instead of by byte position. Entries taken from an index are stored as they stand
 * and compared with their chunk when read. Buffered reads move the shared file position, while the
 * const chunk reads go by descriptor and leave it alone.
 */
#include "platform/avi_reader.h"

#include "platform/descriptor_io.h"
#include "platform/message_text.h"

#include <algorithm>
#include <cstdio>

#include "platform/reader_limits.h"
#include "platform/riff_bytes.h"

namespace {

// A rec list nested deeper than this is stepped over like an unknown chunk, so the chunks inside
// it get no entry.
constexpr int kMaxRecDepth = 4;
constexpr std::uint32_t kIndexReadBlock = 64 * 1024;

// Stream number of a data chunk id ("01wb" is stream 1), or -1 for chunks that carry
// no samples: palette changes, indexes, lists, anything else.
int StreamOfChunk(std::uint32_t id) {
    // Ids are loaded little-endian, so the first character of the id is the lowest byte.
    const char c0 = static_cast<char>(id & 0xFF), c1 = static_cast<char>(id >> 8 & 0xFF);
    const char c2 = static_cast<char>(id >> 16 & 0xFF), c3 = static_cast<char>(id >> 24 & 0xFF);
    if (c0 < '0' || c0 > '9' || c1 < '0' || c1 > '9')
        return -1;
    if (c2 == 'p' && c3 == 'c')
        return -1;
    return (c0 - '0') * 10 + (c1 - '0');
}

// End of the chunk's data as its own header claims it, without the pad byte that follows an odd
// size. It may lie past the end of the file, so callers that use it as a bound clamp it first.
std::uint64_t EndOf(const MMCKINFO& ck) {
    return ck.dwDataOffset + ck.cksize;
}

} // namespace

// Nothing is thrown for a bad file: the outcome is left in m_status, and the other methods test it
// through IsOpen.
AviReader::AviReader(const std::string& path) {
    m_file = std::make_unique<MmioFile>(path, MMIO_READ | MMIO_ALLOCBUF);
    if (!m_file->IsOpen()) {
        m_status = Fail(AviStatus::CannotOpen, "cannot open the file");
        return;
    }
    // Must be known before Parse runs, because ReadAt, ChunkInFile and NoteEnd all measure against
    // it.
    m_fileSize = static_cast<std::uint64_t>(m_file->Size());
    // Each stored entry costs one unit, shared by all streams, so false counts in an index cannot
    // grow the lists without limit. A file of 8000 bytes allows 1000 entries.
    m_entryBudget = m_fileSize / kChunkHeaderBytes;
    // A status that Parse has set is kept; this only catches a failure that named none, which
    // would otherwise pass as open.
    if (!Parse() && m_status == AviStatus::Ok)
        m_status = AviStatus::NotAvi;
}

AviReader::~AviReader() = default;

// Stores the text and hands the status back, so that callers can fail in one statement. It leaves
// m_status alone: the parsing code assigns that itself, and a failed Read therefore does not close
// the reader.
AviStatus AviReader::Fail(AviStatus status, std::string text) {
    m_error = std::move(text);
    return status;
}

// The offset is of a chunk's data, so a whole header must fit before it. The size is compared with
// what remains after the offset, since adding the two could overflow on values from the file.
bool AviReader::ChunkInFile(std::uint64_t dataOffset, std::uint64_t size) const {
    return dataOffset >= kChunkHeaderBytes && dataOffset <= m_fileSize &&
           size <= m_fileSize - dataOffset;
}

// Gives all the bytes asked for or false, never a short count as success. It moves the file
// position, which is why it is not const.
bool AviReader::ReadAt(std::uint64_t offset, void* data, std::uint32_t count) {
    if (offset > m_fileSize || count > m_fileSize - offset)
        return false;
    return m_file->Seek(static_cast<std::int64_t>(offset), SEEK_FROM_START) >= 0 &&
           m_file->Read(data, count) == count;
}

bool AviReader::ReadUnbufferedAt(std::uint64_t offset, void* data, std::uint32_t count) const {
    if (offset > m_fileSize || count > m_fileSize - offset)
        return false;
    // By descriptor, without the file's position: threads may read at once.
    return PreadAll(m_file->Descriptor(), data, count, static_cast<std::int64_t>(offset)) == count;
}

// Walks the first RIFF chunk, then any chunks behind it. The place of idx1 is only remembered on
// the way, because its entries can be filed only once the streams and the first movi list are
// known.
bool AviReader::Parse() {
    MMCKINFO riff{};
    m_file->Seek(0, SEEK_FROM_START);
    if (m_file->Descend(riff, nullptr, 0) != MMSYSERR_NOERROR || riff.ckid != kFccRiff ||
        riff.fccType != kFccAvi) {
        m_status = Fail(AviStatus::NotAvi, "not an AVI file");
        return false;
    }
    NoteEnd(riff);
    bool haveHeader = false;
    MMCKINFO idx1{};
    bool haveIdx1 = false;
    MMCKINFO ck{};
    // Only the first header list, movi list and idx1 count; repeats and unknown chunks are stepped
    // over.
    while (m_file->Descend(ck, &riff, 0) == MMSYSERR_NOERROR) {
        NoteEnd(ck);
        if (ck.ckid == kFccList && ck.fccType == kFccHdrl && !haveHeader) {
            if (!ParseHeaderList(ck))
                return false;
            haveHeader = true;
        } else if (ck.ckid == kFccList && ck.fccType == kFccMovi && m_movi.empty()) {
            // The end is the smallest of what the list, its RIFF chunk and the file allow. A list
            // claiming to end at 5000, in a RIFF ending at 4000, in a file of 3000 bytes, is
            // walked up to 3000.
            m_movi.push_back(
                {ck.dwDataOffset, std::min(EndOf(ck), std::min(EndOf(riff), m_fileSize))});
        } else if (ck.ckid == kFccIdx1 && !haveIdx1) {
            idx1 = ck;
            haveIdx1 = true;
        }
        // Failing to step past a chunk ends the walk but not the open: whatever was found up to
        // here is still used.
        if (m_file->Ascend(ck, 0) != MMSYSERR_NOERROR)
            break;
    }
    if (!haveHeader || m_movi.empty()) {
        m_status = Fail(AviStatus::NotAvi, haveHeader ? "no movi list" : "no header list");
        return false;
    }
    // OpenDML extensions: further RIFF 'AVIX' chunks behind the first, each with a movi list.
    m_file->Seek(static_cast<std::int64_t>(EndOf(riff) + (riff.cksize & 1)), SEEK_FROM_START);
    MMCKINFO ext{};
    // The walk above may stop anywhere, hence the seek to the end of the first RIFF, with one byte
    // more when its size is odd. Other chunks found at this level are passed over, and an AVIX
    // without a movi list adds nothing.
    while (m_file->Descend(ext, nullptr, 0) == MMSYSERR_NOERROR) {
        if (ext.ckid == kFccRiff && ext.fccType == kFccAvix) {
            NoteEnd(ext);
            MMCKINFO movi{};
            // MMIO_FINDLIST takes the list type to look for from this field.
            movi.fccType = kFccMovi;
            if (m_file->Descend(movi, &ext, MMIO_FINDLIST) == MMSYSERR_NOERROR)
                m_movi.push_back(
                    {movi.dwDataOffset, std::min(EndOf(movi), std::min(EndOf(ext), m_fileSize))});
        }
        if (m_file->Ascend(ext, 0) != MMSYSERR_NOERROR)
            break;
    }
    BuildIndexes(haveIdx1 ? &idx1 : nullptr);
    return true;
}

// Keeps the furthest end claimed, not just the fact of the cut: FinishStream turns the distance
// from the real end into the number of chunks that may have been lost. When no chunk noted here
// ends past the file, m_claimedEnd stays 0.
void AviReader::NoteEnd(const MMCKINFO& ck) {
    if (EndOf(ck) > m_fileSize) {
        m_cut = true;
        m_claimedEnd = std::max(m_claimedEnd, EndOf(ck));
    }
}

// Each strl list becomes the next stream number, in file order, which is the number that chunk ids
// refer to. A single damaged stream list fails the whole open.
bool AviReader::ParseHeaderList(const MMCKINFO& hdrl) {
    MMCKINFO ck{};
    while (m_file->Descend(ck, &hdrl, 0) == MMSYSERR_NOERROR) {
        if (ck.ckid == kFccList && ck.fccType == kFccStrl) {
            if (static_cast<int>(m_streams.size()) >= kAviMaxStreams) {
                m_status = Fail(AviStatus::NotAvi, "too many streams");
                return false;
            }
            if (!ParseStreamList(ck))
                return false;
        }
        if (m_file->Ascend(ck, 0) != MMSYSERR_NOERROR)
            break;
    }
    return true;
}

// Takes strh, strf and indx in whatever order they come. A damaged header or format fails the
// open, since nothing else in the file can replace them.
bool AviReader::ParseStreamList(const MMCKINFO& strl) {
    const std::uint64_t end = std::min(EndOf(strl), m_fileSize);
    Stream s;
    MMCKINFO ck{};
    // The stream is added to m_streams only at the end, so the current size is the number of the
    // one being parsed.
    auto damaged = [&](const char* what) {
        m_status = Fail(AviStatus::NotAvi, MessageText("damaged %s of stream %d", what,
                                                       static_cast<int>(m_streams.size())));
        return false;
    };
    while (m_file->Descend(ck, &strl, 0) == MMSYSERR_NOERROR) {
        const bool inside = EndOf(ck) <= end;
        if (ck.ckid == kFccStrh) {
            if (!inside || ck.cksize < kStrhMinBytes)
                return damaged("stream header");
            // Zeroed first, so that fields which a short but acceptable header does not reach read
            // as 0.
            std::uint8_t h[kStrhBytes] = {};
            if (!ReadAt(ck.dwDataOffset, h, std::min(ck.cksize, kStrhBytes)))
                return damaged("stream header");
            AviStreamInfo& i = s.info;
            i.type = LoadLe32(h);
            i.handler = LoadLe32(h + 4);
            i.flags = LoadLe32(h + 8);
            i.priority = LoadLe16(h + 12);
            i.language = LoadLe16(h + 14);
            i.initialFrames = LoadLe32(h + 16);
            i.scale = LoadLe32(h + 20);
            i.rate = LoadLe32(h + 24);
            i.start = LoadLe32(h + 28);
            i.length = LoadLe32(h + 32);
            // Kept apart because FinishStream overwrites info.length with what the index gives,
            // and the header's own value is still needed for comparison.
            s.declaredLength = i.length;
            i.suggestedBufferSize = LoadLe32(h + 36);
            i.quality = LoadLe32(h + 40);
            i.sampleSize = LoadLe32(h + 44);
            // The frame corners are signed 16-bit values: 0xFFFF has to become -1, not 65535.
            i.frameLeft = static_cast<std::int16_t>(LoadLe16(h + 48));
            i.frameTop = static_cast<std::int16_t>(LoadLe16(h + 50));
            i.frameRight = static_cast<std::int16_t>(LoadLe16(h + 52));
            i.frameBottom = static_cast<std::int16_t>(LoadLe16(h + 54));
        } else if (ck.ckid == kFccStrf) {
            if (!inside)
                return damaged("format");
            // The full size is kept even when the stored bytes are capped below; ReadFormat tells
            // from the difference that the record is incomplete.
            s.formatSize = ck.cksize;
            s.format.resize(std::min(ck.cksize, kAviMaxFormatBytes));
            if (!ReadAt(ck.dwDataOffset, s.format.data(),
                        static_cast<std::uint32_t>(s.format.size())))
                return damaged("format");
        } else if (ck.ckid == kFccIndx && inside && ck.cksize >= kIndexHeaderBytes) {
            // Only the place is noted here. An indx that is too short or runs past its list is
            // ignored instead of failing the open, because the chunks can still be found through
            // idx1 or the movi lists.
            s.superIndexOffset = ck.dwDataOffset;
            s.superIndexSize = ck.cksize;
        }
        if (m_file->Ascend(ck, 0) != MMSYSERR_NOERROR)
            break;
    }
    // Chunk numbers count every stream list, so a list without a header still takes its
    // number (with type 0, which nobody looks for).
    m_streams.push_back(std::move(s));
    return true;
}

// Streams with a usable OpenDML index are settled first; reading idx1 and walking the movi lists
// then skip them by their fromSuperIndex flag.
void AviReader::BuildIndexes(const MMCKINFO* idx1) {
    for (Stream& s : m_streams) {
        if (s.superIndexOffset == 0)
            continue;
        // Entries of a failed attempt must not use up the budget. If 300 of 1000 units are spent
        // before the index proves damaged, the entries are dropped and the 1000 restored.
        const std::uint64_t budget = m_entryBudget;
        s.fromSuperIndex = ReadSuperIndex(s);
        if (!s.fromSuperIndex) { // a damaged OpenDML index: fall back to the others
            m_entryBudget = budget;
            s.entries.clear();
        }
    }
    const bool allDone = std::all_of(m_streams.begin(), m_streams.end(),
                                     [](const Stream& s) { return s.fromSuperIndex; });
    const std::uint64_t budget = m_entryBudget;
    const bool idx1Used = !allDone && idx1 && ReadIdx1(*idx1);
    // An idx1 in use covers the first movi list, so the walk starts with the second, the first
    // AVIX one. Without it every list is walked.
    if (!allDone)
        for (std::size_t i = idx1Used ? 1 : 0; i < m_movi.size(); ++i)
            ScanMovi(m_movi[i]);
    // An idx1 that lists fewer frames than a video stream's header gives may have lost
    // entries that the movi list still holds: the chunks themselves count then.
    if (idx1Used && IndexedShortOfHeader()) {
        std::vector<std::vector<IndexEntry>> indexed;
        for (Stream& s : m_streams) {
            indexed.push_back(std::move(s.entries));
            s.entries.clear();
        }
        // The walk counts the same chunks again, so it starts from the budget as it stood before
        // idx1. What idx1 left over is kept for the case that its entries are put back.
        const std::uint64_t afterIndex = m_entryBudget;
        m_entryBudget = budget;
        for (const MoviList& movi : m_movi)
            ScanMovi(movi);
        if (!ScannedMoreThan(indexed)) {
            for (std::size_t i = 0; i < m_streams.size(); ++i)
                m_streams[i].entries = std::move(indexed[i]);
            m_entryBudget = afterIndex;
        }
    }
    // Has to come last: it rewrites the entry lists and replaces info.length, while the
    // comparisons above need the entries as they were found.
    for (Stream& s : m_streams)
        FinishStream(s);
}

// With 300 frames in the header and 280 entries this is true. Only video is compared, since the
// length of a sound stream counts samples and says nothing about the number of chunks.
bool AviReader::IndexedShortOfHeader() const {
    return std::any_of(m_streams.begin(), m_streams.end(), [](const Stream& s) {
        return s.info.type == streamtypeVIDEO && !s.fromSuperIndex &&
               s.entries.size() < s.declaredLength;
    });
}

// One stream that gained chunks is enough. An equal count does not win, which favours idx1: it has
// real key frame flags, whereas the walk marks each chunk as a key frame.
bool AviReader::ScannedMoreThan(const std::vector<std::vector<IndexEntry>>& indexed) const {
    for (std::size_t i = 0; i < m_streams.size(); ++i) {
        const Stream& s = m_streams[i];
        if (s.info.type == streamtypeVIDEO && !s.fromSuperIndex &&
            indexed[i].size() < s.declaredLength && s.entries.size() > indexed[i].size())
            return true;
    }
    return false;
}

// May have added entries before it returns false, so the caller has to clear them.
bool AviReader::ReadSuperIndex(Stream& s) {
    std::uint8_t h[kIndexHeaderBytes];
    if (!ReadAt(s.superIndexOffset, h, kIndexHeaderBytes))
        return false;
    const std::uint16_t longsPerEntry = LoadLe16(h);
    const std::uint8_t indexType = h[3];
    const std::uint32_t inUse = LoadLe32(h + 4);
    // Some writers put a chunk index straight into indx.
    if (indexType == AVI_INDEX_OF_CHUNKS)
        return ReadStdIndex(s, s.superIndexOffset - kChunkHeaderBytes);
    // ParseStreamList made sure that the chunk holds the index header, so the subtraction cannot
    // wrap. Bounding inUse by the bytes really there also bounds the allocation below.
    if (indexType != AVI_INDEX_OF_INDEXES || longsPerEntry != 4 ||
        inUse > (s.superIndexSize - kIndexHeaderBytes) / kSuperIndexEntryBytes)
        return false;
    std::vector<std::uint8_t> entries(static_cast<std::size_t>(inUse) * kSuperIndexEntryBytes);
    if (!ReadAt(s.superIndexOffset + kIndexHeaderBytes, entries.data(),
                static_cast<std::uint32_t>(entries.size())))
        return false;
    // The chunk indexes follow each other through the file; one named twice (or out
    // of order) would repeat frames.
    std::uint64_t last = 0;
    for (std::uint32_t i = 0; i < inUse; ++i) {
        const std::uint64_t at = LoadLe64(entries.data() + i * kSuperIndexEntryBytes);
        if ((i > 0 && at <= last) || !ReadStdIndex(s, at))
            return false;
        last = at;
    }
    return true;
}

// Takes the offset of the index chunk's header, not of its data, as super index entries give it.
// For a chunk index sitting directly in indx the caller therefore steps back by the header's size.
// Like ReadSuperIndex, it may leave entries behind on failure.
bool AviReader::ReadStdIndex(Stream& s, std::uint64_t offset) {
    std::uint8_t h[kChunkHeaderBytes + kIndexHeaderBytes];
    if (!ReadAt(offset, h, sizeof h))
        return false;
    const std::uint32_t size = LoadLe32(h + 4);
    // A size below the index header would make the subtraction in the inUse check wrap around.
    if (size < kIndexHeaderBytes || !ChunkInFile(offset + kChunkHeaderBytes, size))
        return false;
    // The same fields as in ReadSuperIndex, 8 bytes further on because the chunk header was read
    // along with them: the type at h[3] there is at h[11] here.
    const std::uint16_t longsPerEntry = LoadLe16(h + 8);
    const std::uint8_t indexType = h[11];
    const std::uint32_t inUse = LoadLe32(h + 12);
    const std::uint64_t base = LoadLe64(h + 20);
    if (indexType != AVI_INDEX_OF_CHUNKS || longsPerEntry < 2)
        return false;
    // Entries may be longer than the two values used here. With three longs the stride is 12
    // bytes, and the last four are skipped.
    const std::uint32_t stride = longsPerEntry * 4u;
    if (inUse > (size - kIndexHeaderBytes) / stride)
        return false;
    std::vector<std::uint8_t> block;
    std::uint64_t pos = offset + sizeof h;
    for (std::uint32_t done = 0; done < inUse;) {
        const std::uint32_t n = std::min(inUse - done, kIndexReadBlock / stride);
        block.resize(static_cast<std::size_t>(n) * stride);
        if (!ReadAt(pos, block.data(), static_cast<std::uint32_t>(block.size())))
            return false;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint8_t* e = block.data() + i * stride;
            const std::uint32_t sizeWord = LoadLe32(e + 4);
            // A base beyond the file makes every entry point outside it; the read of
            // such an entry reports that.
            const std::uint64_t at = base <= m_fileSize ? base + LoadLe32(e) : m_fileSize + 1;
            if (m_entryBudget == 0)
                return false;
            --m_entryBudget;
            // One bit of the size word marks a chunk that is not a key frame, so it must be masked
            // out of the size: 0x400 with the bit set is stored as 1024 bytes, keyFrame false. The
            // offset already points at the data, so no header size is added.
            s.entries.push_back({at, sizeWord & ~kStdIndexNotKey, !(sizeWord & kStdIndexNotKey)});
        }
        done += n;
        pos += block.size();
    }
    return true;
}

// An idx1 that the file's end cuts off is used as far as it goes: 1000 bytes left give 62 entries
// of 16 bytes, and the last 8 bytes are ignored.
bool AviReader::ReadIdx1(const MMCKINFO& idx1) {
    const std::uint64_t available =
        std::min<std::uint64_t>(idx1.cksize, m_fileSize - idx1.dwDataOffset);
    const std::uint64_t count = available / kIdx1EntryBytes;
    const std::uint64_t moviBase = m_movi.front().listStart;
    std::vector<std::uint8_t> block;
    std::uint64_t base = 0;
    bool baseKnown = false;
    for (std::uint64_t done = 0; done < count;) {
        const std::uint64_t n =
            std::min<std::uint64_t>(count - done, kIndexReadBlock / kIdx1EntryBytes);
        block.resize(static_cast<std::size_t>(n * kIdx1EntryBytes));
        if (!ReadAt(idx1.dwDataOffset + done * kIdx1EntryBytes, block.data(),
                    static_cast<std::uint32_t>(block.size())))
            return false;
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::uint8_t* e = block.data() + i * kIdx1EntryBytes;
            const std::uint32_t id = LoadLe32(e), flags = LoadLe32(e + 4);
            const std::uint32_t offset = LoadLe32(e + 8), size = LoadLe32(e + 12);
            // These entries name lists, not samples, and must not take part in finding the base.
            if ((flags & AVIIF_LIST) || id == kFccRec)
                continue;
            if (!baseKnown) {
                if (!FindIdx1Base(block.data(), n, moviBase, base))
                    return false;
                baseKnown = true;
            }
            const int stream = StreamOfChunk(id);
            // An entry for an unknown stream is no reason to reject the index. Streams settled by
            // their OpenDML index are left out, or their chunks would be listed twice.
            if (stream < 0 || stream >= StreamCount() || m_streams[stream].fromSuperIndex)
                continue;
            // Offsets in idx1 point at the chunk header, while IndexEntry wants the data. With a
            // base of 2048 and an offset of 4, the data starts at 2060.
            if (!AddEntry(stream, base + offset + kChunkHeaderBytes, size,
                          (flags & AVIIF_KEYFRAME) != 0))
                return false;
        }
        done += n;
    }
    // False when no entry named samples, which sends BuildIndexes to walk the first movi list as
    // well.
    return baseKnown;
}

bool AviReader::FindIdx1Base(const std::uint8_t* entries, std::uint64_t count,
                             std::uint64_t moviBase, std::uint64_t& base) {
    // Offsets count from the movi form type in most files and from the file start in
    // some; the entries show which by naming their chunks. Several are asked, so that
    // one damaged chunk id does not hide the index and with it that chunk's frame.
    constexpr int kEntriesAsked = 8;
    int fromMovi = 0, fromStart = 0, asked = 0;
    for (std::uint64_t i = 0; i < count && asked < kEntriesAsked; ++i) {
        const std::uint8_t* e = entries + i * kIdx1EntryBytes;
        const std::uint32_t id = LoadLe32(e), flags = LoadLe32(e + 4), offset = LoadLe32(e + 8);
        if ((flags & AVIIF_LIST) || id == kFccRec)
            continue;
        ++asked;
        // Unbuffered: a buffered read of four bytes here and there fills the whole
        // buffer each time, megabytes for the few words asked.
        std::uint8_t found[4];
        fromMovi += ReadUnbufferedAt(moviBase + offset, found, 4) && LoadLe32(found) == id;
        fromStart += ReadUnbufferedAt(offset, found, 4) && LoadLe32(found) == id;
    }
    // No entry led to its chunk under either reading, so the index is of no use. Reads outside the
    // file simply count as no match.
    if (fromMovi == 0 && fromStart == 0)
        return false;
    // The majority decides, and a tie goes to the movi base. With one damaged id among eight
    // entries, 7 matches against 0 still settle it.
    base = fromMovi >= fromStart ? moviBase : 0;
    return true;
}

// Goes from chunk header to chunk header, keeping the enclosing lists on a stack of its own
// instead of recursing. It starts 4 bytes in, behind the form type.
void AviReader::ScanMovi(const MoviList& movi) {
    struct Level {
        std::uint64_t resume, end;
    };
    std::vector<Level> outer;
    std::uint64_t pos = movi.listStart + 4;
    std::uint64_t end = movi.end;
    for (;;) {
        // Too little left for another header means that this list is done, and the walk goes on
        // behind it in the enclosing one. This also covers a pad byte that carries pos past the
        // end.
        if (pos + kChunkHeaderBytes > end) {
            if (outer.empty())
                return;
            pos = outer.back().resume;
            end = outer.back().end;
            outer.pop_back();
            continue;
        }
        // Room for the chunk header and, for a list, the 4 bytes of its type, which are read only
        // when the id is LIST.
        std::uint8_t h[12];
        if (!ReadAt(pos, h, kChunkHeaderBytes))
            return;
        const std::uint32_t id = LoadLe32(h), size = LoadLe32(h + 4);
        const std::uint64_t data = pos + kChunkHeaderBytes;
        if (size > end - data) { // cut off: what follows cannot be trusted
            m_cut = true;
            return;
        }
        // Chunks start at even distances, so an odd size has a pad byte after it: data at 100 with
        // size 5 leads on to 106.
        const std::uint64_t next = data + size + (size & 1);
        if (id == kFccList && size >= 4 && ReadAt(data, h + 8, 4) && LoadLe32(h + 8) == kFccRec &&
            static_cast<int>(outer.size()) < kMaxRecDepth) {
            // Remembers where to go on and the old limit, then narrows the walk to the list's
            // inside. A list with data at 1000 and size 500 is walked from 1004 to 1500.
            outer.push_back({next, end});
            pos = data + 4;
            end = data + size;
            continue;
        }
        const int stream = StreamOfChunk(id);
        // A chunk header does not tell key frames, so each chunk found this way counts as one. A
        // spent budget ends the walk and keeps what was found.
        if (stream >= 0 && stream < StreamCount() && !m_streams[stream].fromSuperIndex &&
            !AddEntry(stream, data, size, true))
            return;
        pos = next;
    }
}

// The caller must have checked the stream number. False means only that the budget is spent.
bool AviReader::AddEntry(int stream, std::uint64_t offset, std::uint32_t size, bool key) {
    if (m_entryBudget == 0)
        return false;
    --m_entryBudget;
    m_streams[stream].entries.push_back({offset, size, key});
    return true;
}

// Decides how a stream is addressed. Only sound can keep a sample size other than 0; for other
// types the header's value is overwritten with 0, and one chunk is one position.
void AviReader::FinishStream(Stream& s) {
    AviStreamInfo& info = s.info;
    std::uint32_t sampleSize = 0;
    if (info.type == streamtypeAUDIO) {
        // The format's block size describes a sound sample better than the header.
        const std::uint32_t block = s.format.size() >= 14 ? LoadLe16(s.format.data() + 12) : 0;
        // A block size of 0, or a format too short to hold one, falls back to the header's value.
        // A size above the limit makes the stream chunked.
        sampleSize = block ? block : info.sampleSize;
        if (sampleSize > kMaxSoundBlockBytes)
            sampleSize = 0;
    }
    info.sampleSize = sampleSize;
    // In a chunked stream the length is the number of entries. Dropped frames are filled in going
    // forward, so that sizes 900, 0, 0 all end up as the first chunk; an empty chunk at the very
    // start has nothing before it and stays.
    if (sampleSize == 0) {
        // A video chunk of no bytes is a dropped frame: it shows the frame before it.
        if (info.type == streamtypeVIDEO)
            for (std::size_t i = 1; i < s.entries.size(); ++i)
                if (s.entries[i].size == 0)
                    s.entries[i] = s.entries[i - 1];
        info.length =
            static_cast<std::uint32_t>(std::min<std::size_t>(s.entries.size(), UINT32_MAX));
        // Frames that the header promises and the file cannot give (a cut took them
        // away, or they are in no index) still belong to the video; dropping them
        // without a word would pass a shortened video off as whole.
        // No more are counted than the bytes a cut took away had room for chunks, and
        // at least the one that fails the read.
        if (info.type == streamtypeVIDEO && s.declaredLength > info.length) {
            // With 300 frames declared, 280 found and 80 bytes cut away there is room for 10
            // headers, so the length becomes 290. Without a known cut the room is 0 and the lower
            // limit of 1 applies.
            const std::uint64_t room =
                m_claimedEnd > m_fileSize ? (m_claimedEnd - m_fileSize) / kChunkHeaderBytes : 0;
            s.lostChunks = static_cast<std::uint32_t>(
                std::clamp<std::uint64_t>(room, 1, std::uint64_t{s.declaredLength} - info.length));
            info.length += s.lostChunks;
        }
        return;
    }
    // Without empty chunks the start positions rise strictly, so the search in Read lands on a
    // chunk that holds bytes.
    std::erase_if(s.entries, [](const IndexEntry& e) { return e.size == 0; });
    s.starts.reserve(s.entries.size());
    // Chunks of 100, 50 and 100 bytes get the starts 0, 100 and 150, with a total of 250. At 4
    // bytes a sample that makes a length of 62; the odd 2 bytes at the end are not counted.
    for (const IndexEntry& e : s.entries) {
        s.starts.push_back(s.totalBytes);
        s.totalBytes += e.size;
    }
    info.length =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(s.totalBytes / sampleSize, UINT32_MAX));
}

// nth goes down only on a stream of the wanted type, because the type is tested first.
int AviReader::FindStream(std::uint32_t type, int nth) const {
    for (int n = 0; n < StreamCount(); ++n)
        if (m_streams[n].info.type == type && nth-- == 0)
            return n;
    return -1;
}

AviStatus AviReader::Info(int stream, AviStreamInfo& info) const {
    if (!IsOpen() || stream < 0 || stream >= StreamCount())
        return AviStatus::NoStream;
    info = m_streams[stream].info;
    return AviStatus::Ok;
}

std::uint32_t AviReader::DeclaredLength(int stream) const {
    return IsOpen() && stream >= 0 && stream < StreamCount() ? m_streams[stream].declaredLength : 0;
}

AviStatus AviReader::FormatSize(int stream, std::uint32_t& size) const {
    if (!IsOpen() || stream < 0 || stream >= StreamCount())
        return AviStatus::NoStream;
    size = m_streams[stream].formatSize;
    return AviStatus::Ok;
}

// Fails whatever the room in data when the record was larger than what is kept, so that a partial
// record is not taken for the whole. Otherwise size must not exceed the room in data.
AviStatus AviReader::ReadFormat(int stream, void* data, std::uint32_t& size) const {
    if (!IsOpen() || stream < 0 || stream >= StreamCount())
        return AviStatus::NoStream;
    const Stream& s = m_streams[stream];
    if (s.format.size() < s.formatSize) // too big to have been kept
        return AviStatus::BufferTooSmall;
    size = std::min<std::uint32_t>(size, static_cast<std::uint32_t>(s.format.size()));
    std::copy_n(s.format.begin(), size, static_cast<std::uint8_t*>(data));
    return AviStatus::Ok;
}

// The pointer is into the reader and must not outlive it. The list is as FinishStream left it:
// empty sound chunks are gone, and dropped video frames repeat the entry before them.
const std::vector<AviReader::IndexEntry>* AviReader::Chunks(int stream) const {
    return IsOpen() && stream >= 0 && stream < StreamCount() ? &m_streams[stream].entries : nullptr;
}

// Puts the error text into ErrorText for Read, which the const EntryStatus cannot do.
AviStatus AviReader::CheckEntry(int stream, std::uint32_t index, const IndexEntry& e) {
    std::string error;
    const AviStatus status = EntryStatus(stream, index, e, error);
    return status == AviStatus::Ok ? status : Fail(status, std::move(error));
}

AviStatus AviReader::EntryStatus(int stream, std::uint32_t index, const IndexEntry& e,
                                 std::string& error) const {
    if (!ChunkInFile(e.offset, e.size)) {
        error = MessageText("index entry %u of stream %d points outside the file", index, stream);
        return AviStatus::BadIndex;
    }
    std::uint8_t h[kChunkHeaderBytes];
    // The check above guarantees that the offset leaves room for the header, so the subtraction
    // cannot wrap. An index may give a smaller size than the chunk's header, but not a larger one.
    if (!ReadUnbufferedAt(e.offset - kChunkHeaderBytes, h, kChunkHeaderBytes) ||
        StreamOfChunk(LoadLe32(h)) != stream || LoadLe32(h + 4) < e.size) {
        error =
            MessageText("index entry %u of stream %d does not point at its chunk", index, stream);
        return AviStatus::BadIndex;
    }
    return AviStatus::Ok;
}

// With 280 entries and a length of 290, index 285 is a lost chunk and gives ReadFailed, while 290
// gives PastEnd. The entry handed out points into the stream's list.
AviStatus AviReader::CheckedChunk(int stream, std::uint32_t index, const IndexEntry*& entry,
                                  std::string& error) const {
    if (!IsOpen() || stream < 0 || stream >= StreamCount() ||
        m_streams[stream].info.sampleSize != 0) {
        error = MessageText("no stream %d", stream);
        return AviStatus::NoStream;
    }
    const Stream& s = m_streams[stream];
    if (index >= s.info.length) {
        error = MessageText("position %u is past the end of stream %d", index, stream);
        return AviStatus::PastEnd;
    }
    if (index >= s.entries.size()) {
        error = m_cut ? MessageText("chunk %u of stream %d was lost: the file is cut short", index,
                                    stream)
                      : MessageText("chunk %u of stream %d is missing: the file holds %zu of the "
                                    "%u its header gives",
                                    index, stream, s.entries.size(), s.declaredLength);
        return AviStatus::ReadFailed;
    }
    entry = &s.entries[index];
    return EntryStatus(stream, index, *entry, error);
}

AviStatus AviReader::ReadChunkBytes(int stream, std::uint32_t index, const IndexEntry& e,
                                    std::span<std::uint8_t> place, std::uint32_t& bytes,
                                    std::string& error) const {
    // A place smaller than the chunk gets its first bytes, and that counts as success.
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(e.size, place.size()));
    if (!ReadUnbufferedAt(e.offset, place.data(), n)) {
        error = MessageText("cannot read chunk %u of stream %d", index, stream);
        return AviStatus::ReadFailed;
    }
    bytes = n;
    return AviStatus::Ok;
}

AviStatus AviReader::ReadChunk(int stream, std::uint32_t index, void* buffer,
                               std::uint32_t bufferSize, std::uint32_t& bytes,
                               std::string& error) const {
    // A null buffer becomes an empty span without data, which asks for the size only. A buffer of
    // size 0 that is not null is a real read of 0 bytes.
    auto* out = static_cast<std::uint8_t*>(buffer);
    return ReadChunkInto(
        stream, index,
        [&](std::uint32_t) { return std::span<std::uint8_t>(out, out ? bufferSize : 0); }, bytes,
        error);
}

AviStatus AviReader::Read(int stream, std::uint32_t start, std::uint32_t samples, void* buffer,
                          std::uint32_t bufferSize, std::uint32_t* bytes,
                          std::uint32_t* samplesRead) {
    std::uint32_t dummyBytes = 0, dummySamples = 0;
    bytes = bytes ? bytes : &dummyBytes;
    samplesRead = samplesRead ? samplesRead : &dummySamples;
    *bytes = 0;
    *samplesRead = 0;
    if (!IsOpen() || stream < 0 || stream >= StreamCount())
        return Fail(AviStatus::NoStream, MessageText("no stream %d", stream));
    Stream& s = m_streams[stream];
    if (start >= s.info.length)
        return Fail(AviStatus::PastEnd,
                    MessageText("position %u is past the end of stream %d", start, stream));
    auto* out = static_cast<std::uint8_t*>(buffer);
    // One chunk per call, whatever number of samples was asked for.
    if (s.info.sampleSize == 0) {
        std::string error;
        if (const AviStatus st = ReadChunk(stream, start, buffer, bufferSize, *bytes, error);
            st != AviStatus::Ok)
            return Fail(st, std::move(error));
        *samplesRead = 1;
        return AviStatus::Ok;
    }
    const std::uint32_t sampleSize = s.info.sampleSize;
    std::uint32_t count = std::min(samples, s.info.length - start);
    // Whole samples only: 10 bytes of room at 4 a sample give 2. With a null buffer the same
    // division keeps the product below within 32 bits.
    count = std::min(count, (out ? bufferSize : UINT32_MAX) / sampleSize);
    if (count == 0)
        return Fail(AviStatus::BufferTooSmall, "buffer too small for one sample");
    const std::uint32_t total = count * sampleSize;
    if (out) {
        std::uint64_t at = static_cast<std::uint64_t>(start) * sampleSize;
        // The last chunk that starts at or before the position. With starts 0, 100 and 150,
        // position 120 finds chunk 1 and begins 20 bytes into it.
        std::size_t i = static_cast<std::size_t>(
            std::upper_bound(s.starts.begin(), s.starts.end(), at) - s.starts.begin() - 1);
        // The length was rounded down to whole samples within the bytes of the chunks, so this
        // loop ends before i runs past the last entry.
        for (std::uint32_t done = 0; done < total; ++i) {
            const IndexEntry& e = s.entries[i];
            // Each chunk is checked only when the read reaches it. On a failure part way the
            // buffer may already hold bytes, but the count given back stays 0.
            if (const AviStatus st = CheckEntry(stream, static_cast<std::uint32_t>(i), e);
                st != AviStatus::Ok)
                return st;
            const std::uint64_t within = at - s.starts[i];
            const std::uint32_t n =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(e.size - within, total - done));
            if (!ReadAt(e.offset + within, out + done, n))
                return Fail(AviStatus::ReadFailed, MessageText("cannot read chunk %u of stream %d",
                                                               static_cast<unsigned>(i), stream));
            done += n;
            at += n;
        }
    }
    *bytes = total;
    *samplesRead = count;
    return AviStatus::Ok;
}
