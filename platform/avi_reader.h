#pragma once
// Reads RIFF AVI files: AVI 1.0 with an idx1 index (offsets from the movi list or
// from the file start, told apart by looking), files without an index (the movi
// lists are walked, rec lists and JUNK included) and OpenDML files (indx super
// indexes with their ix## chunks, AVIX extension RIFFs). Every size, count and
// offset taken from the file is checked against the file before it is used; a
// damaged header fails the open, a damaged index entry fails the read of that entry.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/avi_format.h"
#include "platform/mmio.h"

class AviReader {
public:
    // Opens and indexes the file; Status() tells whether that worked.
    explicit AviReader(const std::string& path);
    ~AviReader();
    AviReader(const AviReader&) = delete;
    AviReader& operator=(const AviReader&) = delete;

    AviStatus Status() const { return m_status; }
    bool IsOpen() const { return m_status == AviStatus::Ok; }
    // What went wrong in the open or in the last failed call, without a line feed.
    const std::string& ErrorText() const { return m_error; }

    int StreamCount() const { return static_cast<int>(m_streams.size()); }
    // Number of the nth stream of a type (streamtypeVIDEO, ...), or -1.
    int FindStream(std::uint32_t type, int nth = 0) const;
    // The stream header, with length and sample size as the index gives them. A video
    // stream's length is its header's when that is longer: the frames the file cannot
    // give (lost with a cut, or in no index) are counted, as many as the bytes lost
    // with a cut had room for and at least one, and reading one fails.
    AviStatus Info(int stream, AviStreamInfo& info) const;
    // True when the file ends before its RIFF or movi list says: it was cut short.
    bool IsCutShort() const { return m_cut; }
    // The length the stream's header gives, whatever the index holds.
    std::uint32_t DeclaredLength(int stream) const;
    // Size of the stream's format record (strf) in bytes.
    AviStatus FormatSize(int stream, std::uint32_t& size) const;
    // Copies the format record; size in: room in data, out: bytes copied. A buffer
    // smaller than the record gets its first bytes.
    AviStatus ReadFormat(int stream, void* data, std::uint32_t& size) const;

    // Reads samples from position start. A chunked stream (video) gives one chunk,
    // cut to bufferSize; a fixed-size stream (sound) gives whole samples, at most
    // `samples` and as many as fit. With a null buffer nothing is read and bytes
    // tells the room needed. A start at or past the end gives PastEnd.
    AviStatus Read(int stream, std::uint32_t start, std::uint32_t samples, void* buffer,
                   std::uint32_t bufferSize, std::uint32_t* bytes, std::uint32_t* samplesRead);

    // Read of one chunk of a chunked stream (video), as Read gives it, that changes
    // nothing in the reader, so that threads may read chunks at once: the text of what
    // went wrong goes to error, not to ErrorText.
    AviStatus ReadChunk(int stream, std::uint32_t index, void* buffer, std::uint32_t bufferSize,
                        std::uint32_t& bytes, std::string& error) const;
    // The same with the chunk's size known before its bytes are read: room(size) gives
    // the place for them (at most its size are read), or an empty span to read none and
    // learn the size. The chunk is checked once, its header read once.
    template <class Room>
    AviStatus ReadChunkInto(int stream, std::uint32_t index, Room room, std::uint32_t& bytes,
                            std::string& error) const {
        bytes = 0;
        const IndexEntry* e = nullptr;
        if (const AviStatus st = CheckedChunk(stream, index, e, error); st != AviStatus::Ok)
            return st;
        const std::span<std::uint8_t> place = room(e->size);
        if (!place.data()) {
            bytes = e->size;
            return AviStatus::Ok;
        }
        return ReadChunkBytes(stream, index, *e, place, bytes, error);
    }

    struct IndexEntry {
        std::uint64_t offset = 0; // of the chunk's data, after its 8-byte header
        std::uint32_t size = 0;
        bool keyFrame = true;
    };
    // The stream's chunks in order, as found; for tests and tools.
    const std::vector<IndexEntry>* Chunks(int stream) const;

private:
    struct Stream {
        AviStreamInfo info;
        std::vector<std::uint8_t> format; // at most kAviMaxFormatBytes of it
        std::uint32_t formatSize = 0;
        std::uint64_t superIndexOffset = 0; // data of the stream's indx chunk, 0 if none
        std::uint32_t superIndexSize = 0;
        bool fromSuperIndex = false;
        std::vector<IndexEntry> entries;
        std::uint32_t declaredLength = 0;  // from the stream header
        std::uint32_t lostChunks = 0;      // the header's chunks that the file cannot give
        std::vector<std::uint64_t> starts; // byte position of each chunk in a fixed-size stream
        std::uint64_t totalBytes = 0;
    };
    struct MoviList {
        std::uint64_t listStart = 0; // the 'movi' form type
        std::uint64_t end = 0;
    };

    bool Parse();
    // Marks the file cut short when the chunk ends past it.
    void NoteEnd(const MMCKINFO& ck);
    bool ParseHeaderList(const MMCKINFO& hdrl);
    bool ParseStreamList(const MMCKINFO& strl);
    void BuildIndexes(const MMCKINFO* idx1);
    bool ReadSuperIndex(Stream& s);
    bool ReadStdIndex(Stream& s, std::uint64_t offset);
    bool ReadIdx1(const MMCKINFO& idx1);
    bool FindIdx1Base(const std::uint8_t* entries, std::uint64_t count, std::uint64_t moviBase,
                      std::uint64_t& base);
    // A video stream that idx1 gave fewer chunks than its header's length.
    bool IndexedShortOfHeader() const;
    // Whether the scan just made gave such a stream more chunks than idx1 did.
    bool ScannedMoreThan(const std::vector<std::vector<IndexEntry>>& indexed) const;
    void ScanMovi(const MoviList& movi);
    bool AddEntry(int stream, std::uint64_t offset, std::uint32_t size, bool key);
    void FinishStream(Stream& s);
    bool ChunkInFile(std::uint64_t dataOffset, std::uint64_t size) const;
    bool ReadAt(std::uint64_t offset, void* data, std::uint32_t count);
    // The same past the file's buffer: for video chunks and the chunk headers read
    // before them, which it would only copy.
    bool ReadUnbufferedAt(std::uint64_t offset, void* data, std::uint32_t count) const;
    AviStatus CheckEntry(int stream, std::uint32_t index, const IndexEntry& e);
    AviStatus EntryStatus(int stream, std::uint32_t index, const IndexEntry& e,
                          std::string& error) const;
    // The entry of chunk index of a chunked stream once it is known to hold it.
    AviStatus CheckedChunk(int stream, std::uint32_t index, const IndexEntry*& entry,
                           std::string& error) const;
    AviStatus ReadChunkBytes(int stream, std::uint32_t index, const IndexEntry& e,
                             std::span<std::uint8_t> place, std::uint32_t& bytes,
                             std::string& error) const;
    AviStatus Fail(AviStatus status, std::string text);

    std::unique_ptr<MmioFile> m_file;
    std::uint64_t m_fileSize = 0;
    AviStatus m_status = AviStatus::Ok;
    std::string m_error;
    std::vector<Stream> m_streams;
    std::vector<MoviList> m_movi;
    std::uint64_t m_entryBudget = 0; // no file holds more chunks than 8-byte headers fit in it
    bool m_cut = false;
    std::uint64_t m_claimedEnd = 0; // the furthest end a RIFF chunk claims past the file's
};
