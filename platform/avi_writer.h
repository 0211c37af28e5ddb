#pragma once
// Writes RIFF AVI files: streams declared first, then samples appended in order
// (one chunk per write), an idx1 index at the end. When the file would pass the
// RIFF limit it goes on in AVIX RIFFs with OpenDML indexes (ix## chunks, an indx
// super index per stream and the total frame count in odml), for which room is kept
// in the header from the start, so that long outputs stay valid for every reader.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/avi_format.h"
#include "platform/mmio.h"

struct AviWriterOptions {
    std::uint64_t riffLimit = kAviRiffLimit; // a RIFF of the file stays below this
    std::uint32_t superIndexEntries = 256;   // room kept per stream: RIFFs the file may grow to
};

class AviWriter {
public:
    // Creates (or truncates) the file; Status() tells whether that worked.
    explicit AviWriter(const std::string& path, AviWriterOptions options = {});
    ~AviWriter(); // finishes the file when Close was not called
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    AviStatus Status() const { return m_status; }
    bool IsOpen() const { return m_status == AviStatus::Ok; }
    const std::string& ErrorText() const { return m_error; }

    // Declares a stream (before the first write); its number, or -1.
    int CreateStream(const AviStreamInfo& info);
    // The stream's format record (strf), before the first write.
    AviStatus SetFormat(int stream, std::span<const std::uint8_t> format);
    // Appends samples at position start, which must be the stream's length so far:
    // one chunk of the given bytes. flags AVIIF_KEYFRAME marks a key frame.
    AviStatus Write(int stream, std::uint32_t start, std::uint32_t samples,
                    std::span<const std::uint8_t> data, std::uint32_t flags);
    // Writes the indexes and headers and closes the file; Ok only when every byte of
    // the file reached the disk.
    AviStatus Close();

    // RIFFs written so far (1 until the file continues as OpenDML).
    int RiffCount() const { return m_riffCount; }

private:
    struct Chunk {
        std::uint64_t offset; // of the chunk's data
        std::uint32_t size;
        bool key;
    };
    struct Stream {
        AviStreamInfo info;
        std::vector<std::uint8_t> format;
        std::uint32_t chunkId = 0;
        std::uint64_t strhOffset = 0;
        std::uint64_t indexRoomOffset = 0; // the JUNK chunk that becomes indx
        std::vector<Chunk> riffChunks;     // chunks of the RIFF being written
        std::uint32_t riffSamples = 0;
        struct IndexRef {
            std::uint64_t offset;
            std::uint32_t size, duration;
        };
        std::vector<IndexRef> indexes; // ix## chunks written so far
        std::uint32_t firstRiffChunks = 0;
    };
    struct Idx1Entry {
        std::uint32_t id, flags, offset, size;
    };

    AviStatus WriteHeader();
    AviStatus StartNextRiff();
    AviStatus WriteChunkIndexes();
    AviStatus EndRiff();
    AviStatus PatchHeader();
    std::uint64_t RiffBytesAfter(std::uint32_t chunkBytes) const;
    bool Put(const void* data, std::uint64_t count);
    bool PutAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    AviStatus Fail(AviStatus status, std::string text);
    AviStatus WriteFailed();

    AviWriterOptions m_options;
    std::unique_ptr<MmioFile> m_file;
    AviStatus m_status = AviStatus::Ok;
    std::string m_error;
    std::vector<Stream> m_streams;
    std::vector<Idx1Entry> m_idx1;
    bool m_headerWritten = false;
    bool m_closed = false;
    int m_riffCount = 0;
    MMCKINFO m_riff{};
    MMCKINFO m_movi{};
    std::uint64_t m_avihOffset = 0;
    std::uint64_t m_odmlRoomOffset = 0;
};
