/*
 * Reads a numbered run of TIM images as the frames of one sequence, each converted to 24-bit RGB.
 * The constructor resolves the file name into a pattern, a first number and a frame count, and
 * takes the frame size from the first file; a failure marks the object bad, and reads are then
 * refused. Each frame request opens its own file, and the pixel mode in the header picks the
 * reader. The readers depend on file order: file header, colour table for the indexed modes, pixel
 * block header, pixels. Later files are fitted to the first one's size.
 */
#include "media/tim_seq.h"

#include <algorithm>
#include <array>
#include <vector>

#include "media/sequence_name.h"
#include "platform/reader_limits.h"
#include "platform/regular_file.h"
#include "platform/riff_bytes.h"
#include "platform/warning.h"

namespace {

constexpr std::uint8_t kTimId = 0x10;
constexpr std::uint32_t kFileHeaderBytes = 8;
constexpr std::uint32_t kBlockHeaderBytes = 12;
// The pixel mode sits in the low three bits of the flag word; the bits above it are ignored.
constexpr std::uint32_t kModeMask = 0x7;
enum TimMode : std::uint32_t { Mode4 = 0, Mode8 = 1, Mode16 = 2, Mode24 = 3, ModeMixed = 4 };
constexpr std::uint16_t kClut4Entries = 16;
constexpr std::uint16_t kClut8Entries = 256;
// Pixel words are converted through a read buffer of this size.
constexpr std::uint32_t kChunkBytes = 4096;

using BlockHeader = CTimSeq::BlockHeader;

void Warn(const std::string& name, const char* text) {
    const std::string line = "\"" + name + "\": " + text;
    ReportWarning(line.c_str());
}

bool ReadBlockHeader(HMMIO file, BlockHeader& header) {
    std::uint8_t raw[kBlockHeaderBytes];
    if (mmioRead(file, raw, kBlockHeaderBytes) != kBlockHeaderBytes)
        return false;
    // Bytes 4 to 7, the block's position in video memory, are skipped. The width counts 16-bit
    // units, not pixels.
    header.length = LoadLe32(raw);
    header.width = LoadLe16(raw + 8);
    header.height = LoadLe16(raw + 10);
    return true;
}

// Reads the file header and gives the pixel mode (0 to 3), or -1 after a message.
int ReadFileHeader(const std::string& name, HMMIO file, const char* notTimText) {
    std::uint8_t raw[kFileHeaderBytes];
    if (mmioRead(file, raw, kFileHeaderBytes) != kFileHeaderBytes) {
        Warn(name, "Cannot read TIM header\n");
        return -1;
    }
    // Only the first byte is compared; the other three of the identifier word are not looked at.
    if (raw[0] != kTimId) {
        Warn(name, notTimText);
        return -1;
    }
    // After the mask the value is 0 to 7: 4 is refused as mixed, 5 to 7 as unknown, and the rest
    // fit the switch in ReadTimFile.
    const std::uint32_t mode = LoadLe32(raw + 4) & kModeMask;
    if (mode == ModeMixed) {
        Warn(name, "TIM mixed mode is not supported\n");
        return -1;
    }
    if (mode > Mode24) {
        Warn(name, "TIM unknown mode\n");
        return -1;
    }
    return static_cast<int>(mode);
}

// Frame width in pixels of a pixel block `words` 16-bit units wide.
std::uint32_t FrameWidth(int mode, std::uint32_t words) {
    switch (mode) {
    case Mode4:
        return words * 4;
    case Mode8:
        return words * 2;
    case Mode16:
        return words;
    default:
        // Three bytes make a pixel and the division drops what is left over: 8 words are 16 bytes,
        // giving 5 pixels and one filler byte.
        return words * 2 / 3;
    }
}

} // namespace

// Red is in the lowest five bits, then green, then blue; bit 15 is ignored. Shifting by 3 makes 31
// into 248, so 0x7C1F becomes 248, 0, 248.
void TimColourToRgb(std::uint16_t colour, std::uint8_t* rgb) {
    rgb[0] = static_cast<std::uint8_t>((colour & 0x1F) << 3);
    rgb[1] = static_cast<std::uint8_t>(((colour >> 5) & 0x1F) << 3);
    rgb[2] = static_cast<std::uint8_t>(((colour >> 10) & 0x1F) << 3);
}

CTimSeq::CTimSeq(const char* name, const char* mode) {
    m_fileName = name ? name : "";
    // Sequences are read-only: a mode that does not begin with 'r' marks the object bad without
    // touching a file.
    if (!mode || mode[0] != 'r') {
        SetBad();
        return;
    }
    if (!IsRegularFile(m_fileName)) {
        const std::string text = "Cannot open " + m_fileName + "\n";
        ReportWarning(text.c_str());
        SetBad();
        return;
    }
    // Frames behind a hole count too: the missing one then fails the job that reads it.
    std::uint32_t run = 0;
    ResolveSequence(m_fileName, m_prefix, m_extension, m_first, run, m_pattern, true,
                    &m_frameCount);
    if (!ReadFirstFile())
        SetBad();
}

bool CTimSeq::ReadFirstFile() {
    MmioHandle file = OpenMmioFile(m_fileName, MMIO_ALLOCBUF);
    if (!file)
        return false;
    // Every return after the open goes through this, so the file is closed on each path and the
    // result handed on.
    const auto close = [&](bool ok) {
        mmioClose(file);
        return ok;
    };
    const int mode = ReadFileHeader(m_fileName, file.get(), "Not a TIM file\n");
    if (mode < 0)
        return close(false);
    if (mode == Mode4 || mode == Mode8) {
        // The table's colours are thrown away here. Reading it checks it and moves the file on to
        // the pixel block header.
        std::array<std::uint16_t, kClut8Entries> clut{};
        const std::uint16_t entries = mode == Mode4 ? kClut4Entries : kClut8Entries;
        if (ReadClut(m_fileName.c_str(), file.get(), clut.data(), entries) == 0)
            return close(false);
    }
    BlockHeader pixels;
    if (!ReadBlockHeader(file.get(), pixels)) {
        Warn(m_fileName, "Cannot read pixel header\n");
        return close(false);
    }
    const std::uint32_t width = FrameWidth(mode, pixels.width);
    const std::uint32_t height = pixels.height;
    // The frame, also as a DIB, must stay within 32-bit byte counts and 16-bit sides.
    const std::uint64_t dibBytes = static_cast<std::uint64_t>(DibStride(width)) * height;
    if (width == 0 || height == 0 || width > kMaxFrameSide || dibBytes > kMaxFrameBytes) {
        Warn(m_fileName, "Invalid TIM image size\n");
        return close(false);
    }
    // Frames are sized from this file, so its pixels must really be there.
    const std::uint64_t dataBytes = std::uint64_t{pixels.width} * pixels.height * 2;
    // Runs right behind the pixel block header, so the difference is what remains for pixels. A
    // 320x240 image in 16-bit mode needs 153600 bytes; nothing is read yet.
    if (static_cast<std::uint64_t>(file->Size() - file->Tell()) < dataBytes) {
        Warn(m_fileName, "Cannot read pixel data\n");
        return close(false);
    }
    // Set only once all checks have passed, since every later frame is allocated and clipped by
    // this size.
    SetWidth(width);
    SetHeight(height);
    return close(true);
}

bool CTimSeq::GetFrame(CDynArray& frame, std::int32_t index) {
    std::uint32_t bytes = 0;
    // The sign is tested before the cast, which would turn a negative index into a large one. The
    // byte count is required by the readers but not needed here.
    return index >= 0 && ReadTimFile(static_cast<std::uint32_t>(index), frame, &bytes);
}

bool CTimSeq::GetFrameDib(CDynArray& frame, std::int32_t index) {
    CDynArray rgb;
    if (!GetFrame(rgb, index))
        return false;
    // The narrowing loses nothing, as ReadFirstFile refused sides above kMaxFrameSide.
    Rgb24ToDib(rgb, static_cast<std::uint16_t>(GetWidth()), static_cast<std::uint16_t>(GetHeight()),
               frame);
    return true;
}

std::string CTimSeq::FrameFileName(std::int32_t index) const {
    std::string name;
    // The index counts from the first file's number: with m_first 5, index 2 names file 7.
    SequenceName(name, m_pattern, static_cast<long>(m_first) + index);
    return name;
}

bool CTimSeq::ReadTimFile(std::uint32_t index, CDynArray& rgb, std::uint32_t* bytes) {
    // A bad object has no checked frame size for the readers to work with.
    if (IsBad())
        return false;
    // Frame numbers beyond 31 bits name no file of the sequence.
    if (index > static_cast<std::uint32_t>(INT32_MAX))
        return false;
    const std::string name = FrameFileName(static_cast<std::int32_t>(index));
    MmioHandle file = OpenMmioFile(name, MMIO_ALLOCBUF);
    if (!file)
        return false;
    bool ok = false;
    // A refused header comes back as -1, takes the default branch and leaves ok false, so the
    // close below still runs.
    switch (ReadFileHeader(name, file.get(), "Not TIM a file\n")) {
    case Mode4:
        ok = ReadPixels4(name.c_str(), file.get(), rgb, bytes);
        break;
    case Mode8:
        ok = ReadPixels8(name.c_str(), file.get(), rgb, bytes);
        break;
    case Mode16:
        ok = ReadPixels16(name.c_str(), file.get(), rgb, bytes);
        break;
    case Mode24:
        ok = ReadPixels24(name.c_str(), file.get(), rgb, bytes);
        break;
    default:
        break;
    }
    mmioClose(file);
    return ok;
}

// Returns the number of entries read, or 0 after a warning. On success the file stands at the
// pixel block header, which the pixel readers expect next.
std::uint16_t CTimSeq::ReadClut(const char* name, HMMIO file, std::uint16_t* entries,
                                std::uint16_t expected) {
    BlockHeader clut;
    if (!ReadBlockHeader(file, clut)) {
        Warn(name, "Cannot read clut header\n");
        return 0;
    }
    // Computed at full width: a 16-bit product could wrap onto the expected count.
    const std::uint32_t count = std::uint32_t{clut.width} * clut.height;
    if (count != expected) {
        Warn(name, "Invalid clut size\n");
        return 0;
    }
    // The length field includes its own 12-byte header: 16 entries must give 44 and 256 must give
    // 524.
    const std::uint32_t blockBytes = count * 2 + kBlockHeaderBytes;
    if (clut.length > blockBytes) {
        Warn(name, "Do not support multiple clut in a single TIM file\n");
        return 0;
    }
    if (clut.length < blockBytes) {
        Warn(name, "Invalid clut size\n");
        return 0;
    }
    // Sized for the larger table; count equals expected by now, and the callers ask for at most
    // 256 entries.
    std::array<std::uint8_t, kClut8Entries * 2> raw{};
    const std::int64_t got = mmioRead(file, raw.data(), count * 2);
    if (got != static_cast<std::int64_t>(count * 2)) {
        Warn(name, "Cannot read clut\n");
        return 0;
    }
    for (std::uint32_t i = 0; i < count; ++i)
        entries[i] = LoadLe16(raw.data() + 2 * i);
    return static_cast<std::uint16_t>(count);
}

bool CTimSeq::ReadPixels4(const char* name, HMMIO file, CDynArray& rgb, std::uint32_t* bytes) {
    // A 16-bit word holds four 4-bit indices into 16 colours.
    return ReadIndexedPixels(name, file, rgb, bytes, kClut4Entries, 4);
}

bool CTimSeq::ReadPixels8(const char* name, HMMIO file, CDynArray& rgb, std::uint32_t* bytes) {
    // Here a word holds two 8-bit indices into 256 colours.
    return ReadIndexedPixels(name, file, rgb, bytes, kClut8Entries, 2);
}

bool CTimSeq::ReadPixels16(const char* name, HMMIO file, CDynArray& rgb, std::uint32_t* bytes) {
    // The empty table tells ReadWordPixels that each word is itself a colour.
    return ReadWordPixels(name, file, rgb, bytes, {}, 1);
}

bool CTimSeq::ReadIndexedPixels(const char* name, HMMIO file, CDynArray& rgb, std::uint32_t* bytes,
                                std::uint16_t clutEntries, std::uint32_t pixelsPerWord) {
    std::array<std::uint16_t, kClut8Entries> clut{};
    // Has to run before the pixels, since the table precedes them in the file.
    if (ReadClut(name, file, clut.data(), clutEntries) == 0)
        return false;
    return ReadWordPixels(name, file, rgb, bytes, std::span(clut.data(), clutEntries),
                          pixelsPerWord);
}

// The common start of the pixel readers: reads the block header, leaving the file at the first
// pixel, and makes room for a frame of the first file's size, whatever this block's own size is.
bool CTimSeq::BeginPixels(const char* name, HMMIO file, BlockHeader& block, CDynArray& rgb,
                          std::uint32_t* bytes) {
    if (!ReadBlockHeader(file, block)) {
        Warn(name, "Cannot read pixel header\n");
        return false;
    }
    // Fits in 32 bits because ReadFirstFile limited the size it set.
    const std::uint32_t frameBytes = GetWidth() * GetHeight() * 3;
    if (!rgb.Grow(frameBytes)) {
        ReportWarning("Not enough memory");
        return false;
    }
    *bytes = frameBytes;
    return true;
}

// Modes 0 to 2: 16-bit words, each one to four pixels, either indices into the
// colour table (low bits first) or colours themselves. Stored rows are placed at the
// frame's rows; whatever lies outside the first file's frame size is dropped.
bool CTimSeq::ReadWordPixels(const char* name, HMMIO file, CDynArray& rgb, std::uint32_t* bytes,
                             std::span<const std::uint16_t> clut, std::uint32_t pixelsPerWord) {
    BlockHeader block;
    if (!BeginPixels(name, file, block, rgb, bytes))
        return false;
    const std::uint32_t width = GetWidth();
    const std::uint32_t rows = std::min<std::uint32_t>(block.height, GetHeight());
    const std::uint32_t wordsPerRow = block.width;
    // Counts words only for the rows that are kept, so surplus rows at the end are never read. A
    // block width of 0 gives 0 here, and the loop that divides by wordsPerRow is not entered.
    const std::uint32_t total = wordsPerRow * rows;
    const std::uint32_t indexBits = 16 / pixelsPerWord;
    // Four pixels a word give 4 bits and mask 15, two give 8 bits and 255, so an index stays
    // inside its table.
    const std::uint16_t indexMask = static_cast<std::uint16_t>((1u << indexBits) - 1);
    std::array<std::uint8_t, kChunkBytes> chunk;
    std::uint8_t* out = rgb.Data();
    for (std::uint32_t done = 0; done < total;) {
        const std::uint32_t want = std::min(total - done, kChunkBytes / 2);
        const std::int64_t got = mmioRead(file, chunk.data(), want * 2);
        // A short read is not yet an error: the words that came are converted and the loop asks
        // for the rest. Less than one word means the data ended early.
        if (got < 2) {
            Warn(name, "Cannot read pixel data\n");
            return false;
        }
        const auto words = static_cast<std::uint32_t>(got / 2);
        for (std::uint32_t k = 0; k < words; ++k) {
            const std::uint16_t word = LoadLe16(chunk.data() + 2 * k);
            // Rows may straddle two reads, so the position comes from the running word count. With
            // 80 words a row and 4 pixels a word, word 85 lies in row 1 at x = 20.
            const std::uint32_t row = (done + k) / wordsPerRow;
            const std::uint32_t x0 = (done + k) % wordsPerRow * pixelsPerWord;
            // The width test drops pixels right of the frame when this file is wider than the
            // first.
            for (std::uint32_t j = 0; j < pixelsPerWord && x0 + j < width; ++j) {
                // The lowest bits are the leftmost pixel: 0x4321 in 4-bit mode gives the indices
                // 1, 2, 3, 4.
                const std::uint16_t colour =
                    clut.empty() ? word : clut[(word >> (j * indexBits)) & indexMask];
                TimColourToRgb(colour, out + (row * width + x0 + j) * 3);
            }
        }
        done += words;
    }
    return true;
}

// Mode 3: bytes already red, green, blue; a stored row is the block's width in
// 16-bit units, which may end in a filler byte behind the last whole pixel.
bool CTimSeq::ReadPixels24(const char* name, HMMIO file, CDynArray& rgb, std::uint32_t* bytes) {
    BlockHeader block;
    if (!BeginPixels(name, file, block, rgb, bytes))
        return false;
    const std::uint32_t frameRow = GetWidth() * 3;
    const std::uint32_t storedRow = std::uint32_t{block.width} * 2;
    const std::uint32_t rows = std::min<std::uint32_t>(block.height, GetHeight());
    // Without filler or a differing width the stored bytes already match the frame's layout, so
    // one read fills all rows.
    if (storedRow == frameRow) {
        const std::int64_t want = std::int64_t{frameRow} * rows;
        if (mmioRead(file, rgb.Data(), want) != want) {
            Warn(name, "Cannot read pixel data\n");
            return false;
        }
        return true;
    }
    // Counts whole pixels only, so neither a filler byte nor a wider row spills into the next
    // frame row. A 5-pixel row stored in 8 words copies 15 of its 16 bytes.
    const std::uint32_t copy = std::min(frameRow, FrameWidth(Mode24, block.width) * 3);
    std::vector<std::uint8_t> row(storedRow);
    for (std::uint32_t r = 0; r < rows; ++r) {
        // The full stored row is read even if less is copied, which keeps the file at the start of
        // the next row.
        if (mmioRead(file, row.data(), storedRow) != storedRow) {
            Warn(name, "Cannot read pixel data\n");
            return false;
        }
        std::copy_n(row.begin(), copy, rgb.Data() + std::size_t{r} * frameRow);
    }
    return true;
}
