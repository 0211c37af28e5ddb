#pragma once
// Facts of the RIFF AVI format that the reader and the writer share: chunk and list
// ids, header record sizes, index flags and the limits every value read from a file
// is held to.

#include <cstdint>

#include "platform/mmio.h"
#include "platform/reader_limits.h" // the frame side and format bytes a reader takes

inline constexpr std::uint32_t kFccRiff = mmioFOURCC('R', 'I', 'F', 'F');
inline constexpr std::uint32_t kFccList = mmioFOURCC('L', 'I', 'S', 'T');
inline constexpr std::uint32_t kFccAvi = mmioFOURCC('A', 'V', 'I', ' ');
inline constexpr std::uint32_t kFccAvix = mmioFOURCC('A', 'V', 'I', 'X');
inline constexpr std::uint32_t kFccHdrl = mmioFOURCC('h', 'd', 'r', 'l');
inline constexpr std::uint32_t kFccAvih = mmioFOURCC('a', 'v', 'i', 'h');
inline constexpr std::uint32_t kFccStrl = mmioFOURCC('s', 't', 'r', 'l');
inline constexpr std::uint32_t kFccStrh = mmioFOURCC('s', 't', 'r', 'h');
inline constexpr std::uint32_t kFccStrf = mmioFOURCC('s', 't', 'r', 'f');
inline constexpr std::uint32_t kFccIndx = mmioFOURCC('i', 'n', 'd', 'x');
inline constexpr std::uint32_t kFccOdml = mmioFOURCC('o', 'd', 'm', 'l');
inline constexpr std::uint32_t kFccDmlh = mmioFOURCC('d', 'm', 'l', 'h');
inline constexpr std::uint32_t kFccMovi = mmioFOURCC('m', 'o', 'v', 'i');
inline constexpr std::uint32_t kFccRec = mmioFOURCC('r', 'e', 'c', ' ');
inline constexpr std::uint32_t kFccIdx1 = mmioFOURCC('i', 'd', 'x', '1');
inline constexpr std::uint32_t kFccJunk = mmioFOURCC('J', 'U', 'N', 'K');

// Stream types and the handler of uncompressed frames.
inline constexpr std::uint32_t streamtypeVIDEO = mmioFOURCC('v', 'i', 'd', 's');
inline constexpr std::uint32_t streamtypeAUDIO = mmioFOURCC('a', 'u', 'd', 's');
inline constexpr std::uint32_t kFccDibHandler = mmioFOURCC('D', 'I', 'B', ' ');

// avih flags.
inline constexpr std::uint32_t AVIF_HASINDEX = 0x10;
// idx1 entry flags; AVIIF_KEYFRAME is also the flag callers pass to a write.
inline constexpr std::uint32_t AVIIF_LIST = 0x01;
inline constexpr std::uint32_t AVIIF_KEYFRAME = 0x10;

// OpenDML index chunks.
inline constexpr std::uint8_t AVI_INDEX_OF_INDEXES = 0x00;
inline constexpr std::uint8_t AVI_INDEX_OF_CHUNKS = 0x01;
inline constexpr std::uint32_t kStdIndexNotKey = 0x80000000u; // size bit of a non-key chunk

// Record sizes on disk.
inline constexpr std::uint32_t kAvihBytes = 56;
inline constexpr std::uint32_t kStrhBytes = 56;
inline constexpr std::uint32_t kStrhMinBytes = 48; // older writers leave out the frame rectangle
inline constexpr std::uint32_t kIdx1EntryBytes = 16;
inline constexpr std::uint32_t kIndexHeaderBytes = 24; // after the chunk header, both index kinds
inline constexpr std::uint32_t kSuperIndexEntryBytes = 16;
inline constexpr std::uint32_t kStdIndexEntryBytes = 8;
inline constexpr std::uint32_t kDmlhBytes = 248;
inline constexpr std::uint32_t kChunkHeaderBytes = 8;

// Chunk numbers are two decimal digits, so no file has more streams.
inline constexpr int kAviMaxStreams = 100;
// One RIFF of an AVI file stays below this; longer files continue in AVIX RIFFs.
inline constexpr std::uint64_t kAviRiffLimit = 1ull << 30;

// A stream's description, as the stream header (strh) stores it.
struct AviStreamInfo {
    std::uint32_t type = 0; // streamtypeVIDEO, streamtypeAUDIO, ...
    std::uint32_t handler = 0;
    std::uint32_t flags = 0;
    std::uint16_t priority = 0;
    std::uint16_t language = 0;
    std::uint32_t initialFrames = 0;
    std::uint32_t scale = 0;
    std::uint32_t rate = 0;
    std::uint32_t start = 0;
    // In samples: frames of a video stream, blocks of a sound stream. A reader gives
    // what its index holds, not what the header claims (but for the video of a file
    // cut short, whose lost frames it counts).
    std::uint32_t length = 0;
    std::uint32_t suggestedBufferSize = 0;
    std::uint32_t quality = 0;
    // Bytes of one sample of a fixed-size stream (sound); 0 for one sample a chunk.
    std::uint32_t sampleSize = 0;
    std::int16_t frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0;
};

// Outcome of a reader or writer call; the object's ErrorText() tells more.
enum class AviStatus {
    Ok,
    CannotOpen, // no such file, or it cannot be created
    NotAvi,     // not a RIFF AVI file, or its headers are damaged
    NoStream,   // no stream of that number
    PastEnd,    // the position lies at or past the end of the stream
    BadIndex,   // an index entry points outside the file or at another chunk
    BufferTooSmall,
    ReadFailed,
    WriteFailed,
    BadCall, // the caller broke the rules: frames out of order, a format after the data...
};
