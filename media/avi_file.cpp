/*
 * Turns AVI streams into 24-bit frames and blocks of sound, and frames back into an AVI file, with
 * an object holding an AviReader or an AviWriter by the constructor used. Opening parses the video
 * format into the m_src fields, by which later calls find and convert the stored rows. A refused
 * video or sound stream marks the whole object bad, after which reads and writes return false.
 * Converted frames pass through the work buffer, in reading and writing alike, so those calls
 * cannot overlap on one object.
 */
#include "media/avi_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

#include "platform/build_variant.h"
#include "platform/reader_limits.h"
#include "platform/riff_bytes.h"
#include "platform/warning.h"

namespace {

constexpr std::uint32_t kBitmapHeaderBytes = 40;
constexpr std::uint32_t kWaveFormatBytes = kWaveFormatRecordBytes;
constexpr std::uint32_t kAudioBlockBytes = 8000;
// For 16-bit stereo a sample takes 4 bytes, so 2000 samples fill the 8000-byte block exactly; mono
// fills half of it.
constexpr std::uint32_t kAudioBlockSamples = 2000;
constexpr std::uint32_t kPaletteEntries = 256;

// Writes field by field in little-endian order, so neither struct padding nor the host's byte
// order reaches the file. The fields add up to 40 bytes, at the same offsets OpenForRead loads
// from: bit count at 14, compression at 16, colours used at 32.
std::vector<std::uint8_t> BitmapHeaderBytes(const BITMAPINFOHEADER& h) {
    LeWriter w;
    w.U32(h.biSize);
    w.U32(static_cast<std::uint32_t>(h.biWidth));
    w.U32(static_cast<std::uint32_t>(h.biHeight));
    w.U16(h.biPlanes);
    w.U16(h.biBitCount);
    w.U32(h.biCompression);
    w.U32(h.biSizeImage);
    w.U32(static_cast<std::uint32_t>(h.biXPelsPerMeter));
    w.U32(static_cast<std::uint32_t>(h.biYPelsPerMeter));
    w.U32(h.biClrUsed);
    w.U32(h.biClrImportant);
    return w.Bytes();
}

bool SupportedDepth(std::uint16_t bits) {
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Writes one pixel in the requested order: B, G, R for a DIB, else R, G, B.
inline void PutPixel(std::uint8_t* dst, bool dib, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    dst[0] = dib ? b : r;
    dst[1] = g;
    dst[2] = dib ? r : b;
}

} // namespace

CAviFile::CAviFile(const std::string& fileName, const std::string& mode) {
    // Any other mode leaves the object without a reader, so frame and sound reads return false
    // although it is not marked bad.
    if (mode.empty() || mode[0] != 'r') {
        m_fileName = fileName;
        return;
    }
    OpenForRead(fileName);
    // The name is kept only after a successful opening, which is why OpenForRead and OpenAudio
    // take it as a parameter for their warnings.
    if (!IsBad())
        m_fileName = fileName;
}

// Each check that fails warns, marks the object bad and returns, so the steps below may rely on
// those above. The frame count is set near the end and stays unset for a refused video format.
void CAviFile::OpenForRead(const std::string& name) {
    const char* n = name.c_str();
    m_reader = std::make_unique<AviReader>(name);
    if (!m_reader->IsOpen()) {
        ReportWarningText("Cannot open %s", n);
        SetBad();
        return;
    }
    m_fileOpen = true;
    m_videoStream = m_reader->FindStream(streamtypeVIDEO);
    if (m_videoStream < 0) {
        ReportWarningText("Cannot open video stream in %s", n);
        SetBad();
        return;
    }
    m_videoOpen = true;
    AviStreamInfo info;
    std::uint32_t size = 0;
    if (m_reader->Info(m_videoStream, info) != AviStatus::Ok ||
        m_reader->FormatSize(m_videoStream, size) != AviStatus::Ok) {
        ReportWarningText("%s: Cannot read the video stream's format", n);
        SetBad();
        return;
    }
    // The size comes from the file, so it is limited before a buffer is allocated from it.
    if (size > kMaxVideoFormatBytes) {
        ReportWarningText("%s: Too big header size(%d bytes)", n,
                          static_cast<int>(std::min<std::uint32_t>(size, INT32_MAX)));
        SetBad();
        return;
    }
    // The fixed offsets loaded below reach up to byte 35, and the colour table arithmetic
    // subtracts 40 from size; both need this minimum.
    if (size < kBitmapHeaderBytes) {
        ReportWarningText("%s: Bad video format (%u bytes)", n, size);
        SetBad();
        return;
    }
    // Rounded up to whole 32-bit words, 42 bytes to 44 for example; only size bytes are read and
    // the rest stays zero.
    std::vector<std::uint8_t> format((size + 3) & ~3u);
    if (m_reader->ReadFormat(m_videoStream, format.data(), size) != AviStatus::Ok) {
        ReportWarningText("%s: Cannot read the video stream's format", n);
        SetBad();
        return;
    }
    const std::uint8_t* f = format.data();
    const std::uint32_t headerSize = LoadLe32(f);
    const auto width = static_cast<std::int32_t>(LoadLe32(f + 4));
    const auto height = static_cast<std::int32_t>(LoadLe32(f + 8));
    m_srcBitCount = LoadLe16(f + 14);
    m_srcCompression = LoadLe32(f + 16);
    const std::uint32_t colorsUsed = LoadLe32(f + 32);
    // Frames are described as this class delivers them; a negative height marks rows
    // stored top row first.
    m_srcTopDown = height < 0;
    // Negated in 64 bits because the lowest 32-bit value has no positive counterpart. It becomes
    // 2147483648 here, which biHeight stores as INT32_MAX while the range check below sees the
    // full number.
    const std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    *m_bitmapInfo = BITMAPINFOHEADER{};
    m_bitmapInfo->biWidth = width;
    m_bitmapInfo->biHeight = static_cast<std::int32_t>(std::min<std::int64_t>(rows, INT32_MAX));
    // Zero is BI_RGB, plain rows of pixels. Bit-field formats are refused too, which is why
    // ConvertFrame can take 16-bit pixels as 5-5-5.
    if (m_srcCompression != 0) {
        ReportWarningText("%s: Cannot decompress this format", n);
        SetBad();
        return;
    }
    if (width < 1 || static_cast<std::uint32_t>(width) > kAviMaxFrameSide || rows < 1 ||
        rows > kAviMaxFrameSide) {
        ReportWarningText("%s: Bad frame size (%d x %lld)", n, width, static_cast<long long>(rows));
        SetBad();
        return;
    }
    // Stored rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 +
    // 31) / 32 = 4 words, so 16 bytes for 15 bytes of pixels.
    m_srcStride = ((static_cast<std::uint32_t>(width) * m_srcBitCount + 31) / 32) * 4;
    if (m_srcBitCount == 8) {
        // The colour table follows the header. A header size below 40 or beyond the format falls
        // back to 40, so size - tableStart cannot wrap below zero.
        const std::uint32_t tableStart = headerSize >= kBitmapHeaderBytes && headerSize <= size
                                             ? headerSize
                                             : kBitmapHeaderBytes;
        const std::uint32_t wanted = colorsUsed ? colorsUsed : kPaletteEntries;
        // A colour count of 0 means the full 256. The table is cut to what the format holds: with
        // 104 bytes, a 40-byte header and a count of 0, (104 - 40) / 4 leaves 16 entries.
        // ConvertFrame refuses pixels beyond them.
        const std::uint32_t count = std::min({wanted, (size - tableStart) / 4, kPaletteEntries});
        m_palette.resize(count);
        for (std::uint32_t i = 0; i < count; ++i)
            std::copy_n(f + tableStart + 4 * i, 4, m_palette[i].begin());
    }
    m_srcRows = static_cast<std::uint32_t>(rows);
    m_frameCount = info.length;
    // Comes last, yet it can still mark the object bad: a file with a sound track that cannot be
    // used gives no frames either.
    OpenAudio(name);
}

void CAviFile::OpenAudio(const std::string& name) {
    m_audioStream = m_reader->FindStream(streamtypeAUDIO);
    // A file without sound is still good; m_audioOpen stays false and ReadAudio returns false.
    if (m_audioStream < 0)
        return;
    m_audioOpen = true;
    AviStreamInfo info;
    std::uint32_t size = 0;
    if (m_reader->Info(m_audioStream, info) != AviStatus::Ok ||
        m_reader->FormatSize(m_audioStream, size) != AviStatus::Ok) {
        ReportWarningText("%s: Cannot read the sound stream's format", name.c_str());
        SetBad();
        return;
    }
    // A longer record is a compressed sound format, which nothing here can decode.
    if (const std::uint32_t most = CurrentBuild().maxSoundFormatBytes; size > most) {
        ReportWarningText(
            "%s: The sound format takes %u bytes, more than the %u this program reads",
            name.c_str(), size, most);
        SetBad();
        return;
    }
    // In a file cut short the sound counts what its header says, so that a sound job
    // which gets less knows that sound was lost.
    const std::uint32_t length =
        m_reader->IsCutShort() ? std::max(info.length, m_reader->DeclaredLength(m_audioStream))
                               : info.length;
    // Multiplied in 64 bits and then limited, so that a huge length from the header cannot wrap
    // round to a small byte count.
    m_audioBytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(info.sampleSize) * length, kMaxSoundBytes));
    // Zeroed first, so a record shorter than the buffer leaves its missing fields at 0; a longer
    // one is read only as far as the buffer goes.
    std::uint8_t f[kWaveFormatBytes] = {};
    std::uint32_t got = std::min(size, kWaveFormatBytes);
    if (m_reader->ReadFormat(m_audioStream, f, got) != AviStatus::Ok) {
        ReportWarningText("%s: Cannot read the sound stream's format", name.c_str());
        SetBad();
        return;
    }
    m_audioFormat = LoadWaveFormat(f);
    // Everything downstream takes the samples as 16-bit PCM; anything else would be
    // encoded as noise.
    const WAVEFORMATEX& a = m_audioFormat;
    // A stereo track must have a block of 4 bytes, a mono track one of 2. The stream header's
    // sample size has to agree, because m_audioBytes was worked out from it.
    if (a.wFormatTag != WAVE_FORMAT_PCM || a.wBitsPerSample != 16 || a.nChannels == 0 ||
        a.nBlockAlign != 2u * a.nChannels || info.sampleSize != a.nBlockAlign) {
        ReportWarningText("%s: The sound track is not 16-bit PCM", name.c_str());
        SetBad();
        return;
    }
    if (!AcceptSoundFormat(name, a.nChannels, a.nSamplesPerSec))
        SetBad();
}

CAviFile::CAviFile(const std::string& fileName, std::uint32_t width, std::uint32_t height,
                   std::int32_t frameRate, AviWriterOptions options) {
    const char* n = fileName.c_str();
    SetWidth(width);
    SetHeight(height);
    // Size and rate are checked before the writer is made, so bad arguments leave no file behind.
    if (width < 1 || width > kAviMaxFrameSide || height < 1 || height > kAviMaxFrameSide) {
        ReportWarningText("%s: Bad frame size (%u x %u)", n, width, height);
        SetBad();
        return;
    }
    if (frameRate < 1) {
        ReportWarningText("%s: Bad frame rate %d", n, frameRate);
        SetBad();
        return;
    }
    m_writer = std::make_unique<AviWriter>(fileName, options);
    if (!m_writer->IsOpen()) {
        ReportWarningText("Cannot open %s", n);
        SetBad();
        return;
    }
    m_fileOpen = true;
    AviStreamInfo info;
    info.type = streamtypeVIDEO;
    info.handler = kFccDibHandler;
    // The rate is a fraction, rate over scale; a scale of 1 makes it whole frames per second.
    info.scale = 1;
    info.rate = static_cast<std::uint32_t>(frameRate);
    info.suggestedBufferSize = GetFrameBytes();
    m_videoStream = m_writer->CreateStream(info);
    if (m_videoStream < 0) {
        ReportWarningText("Cannot open video stream in %s", n);
        SetBad();
        return;
    }
    m_videoOpen = true;
    if (m_writer->SetFormat(m_videoStream, BitmapHeaderBytes(*m_bitmapInfo)) != AviStatus::Ok) {
        SetBad();
        return;
    }
    m_fileName = fileName;
}

CAviFile::~CAviFile() {
    // The result is dropped here; a caller who needs to know whether the file is complete must
    // call Close itself.
    Close();
}

// Only the first call on a written file tells the outcome. It drops the writer, and a call without
// one, on a reader as well, returns true.
bool CAviFile::Close() {
    if (!m_writer)
        return true;
    const AviStatus status = m_writer->Close();
    m_writer.reset();
    // No second warning for a file that could not be opened, which the constructor reported, nor
    // for a failed write that WriteFrame reported.
    if (status != AviStatus::Ok && status != AviStatus::CannotOpen && !m_writeFailed) {
        m_writeFailed = true;
        ReportWarningText("Cannot write avi data (%s)", m_fileName.c_str());
    }
    return status == AviStatus::Ok;
}

std::int16_t CAviFile::GetChannels() {
    return static_cast<std::int16_t>(m_audioFormat.nChannels);
}
std::uint32_t CAviFile::GetSampleRate() {
    return m_audioFormat.nSamplesPerSec;
}
std::int16_t CAviFile::GetBitsPerSample() {
    return static_cast<std::int16_t>(m_audioFormat.wBitsPerSample);
}
std::uint32_t CAviFile::GetAudioBytes() {
    return m_audioBytes;
}
std::uint32_t CAviFile::GetAudioBytesRead() {
    return m_audioBytesRead;
}

// Delivers the sound block by block from m_audioPosition, which only moves forward. bytes is
// cleared first, so it is 0 whenever the result is false, at the end of the sound as after an
// error.
bool CAviFile::ReadAudio(CDynArray& buffer, std::uint32_t& bytes) {
    bytes = 0;
    if (!m_audioOpen || !m_reader || IsBad() || !buffer.Grow(kAudioBlockBytes))
        return false;
    std::uint32_t got = 0, samples = 0;
    const AviStatus status = m_reader->Read(m_audioStream, m_audioPosition, kAudioBlockSamples,
                                            buffer.Data(), kAudioBlockBytes, &got, &samples);
    if (status != AviStatus::Ok) {
        if (status != AviStatus::PastEnd) // the end of the sound is no failure
            ReportWarningText("%s: %s", m_fileName.c_str(), m_reader->ErrorText().c_str());
        return false;
    }
    bytes = got;
    // Advances by the samples delivered, not by those asked for, so a short block skips nothing.
    m_audioPosition += samples;
    m_audioBytesRead = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(m_audioBytesRead) + got, kMaxSoundBytes));
    return true;
}

bool CAviFile::ReadSourceFrame(std::int32_t index, CDynArray& target) {
    if (!m_reader || IsBad() || m_frameCount == 0)
        return false;
    // An odd depth is refused here and not at opening, so the sound of such a file can still be
    // read.
    if (!SupportedDepth(m_srcBitCount)) {
        ReportWarningText("Bad color depth: %d bits", static_cast<int>(m_srcBitCount));
        return false;
    }
    index = ClampedFrameIndex(index);
    m_frameIndex = index;
    if (!ReadFrameChunk(index, [&](std::uint32_t bytes) {
            return target.Grow(bytes) ? target.Data() : nullptr;
        }))
        return false;
    // Points into target, so it goes stale as soon as target grows or is filled again; conversion
    // has to follow at once.
    m_source = target.Data();
    return true;
}

std::int32_t CAviFile::ClampedFrameIndex(std::int32_t index) const {
    // With 10 frames, index 12 gives 9 and -3 gives 0. Callers must rule out an empty stream
    // first: the upper bound would be -1, below the lower one, which std::clamp does not allow.
    return std::clamp<std::int32_t>(
        index, 0, static_cast<std::int32_t>(std::min<std::uint32_t>(m_frameCount, INT32_MAX)) - 1);
}

template <class Room> bool CAviFile::ReadFrameChunk(std::int32_t index, Room room) {
    const char* n = m_fileName.c_str();
    const std::uint32_t frameBytes = m_srcStride * GetHeight();
    std::uint32_t stored = 0;
    bool placed = false;
    std::uint32_t got = 0;
    // Held in a local and not fetched through ErrorText, since several threads may be in here at
    // once.
    std::string error;
    // Size first: a buffer is only grown for bytes that the file really holds. A chunk
    // of another size than the format gives holds other frames than the header
    // describes (a damaged width or depth): read as this format, it would be noise.
    const AviStatus status = m_reader->ReadChunkInto(
        m_videoStream, static_cast<std::uint32_t>(index),
        [&](std::uint32_t size) {
            // Kept outside the callback so that a chunk of the wrong size gets its own message
            // below, apart from a failed read.
            stored = size;
            std::uint8_t* into = size == frameBytes ? room(frameBytes) : nullptr;
            placed = into != nullptr;
            return std::span<std::uint8_t>(into, placed ? frameBytes : 0);
        },
        got, error);
    if (status == AviStatus::Ok && stored != frameBytes) {
        ReportWarningText("%s: Frame %d holds %u bytes, not the %u bytes of a %u x %u frame of %d "
                          "bits",
                          n, index, stored, frameBytes, GetWidth(), GetHeight(),
                          static_cast<int>(m_srcBitCount));
        return false;
    }
    if (status != AviStatus::Ok || !placed || got != frameBytes) {
        ReportWarningText("%s: %s", n, error.c_str());
        return false;
    }
    return true;
}

// The bytes go to into unconverted, so it must have room for the full source stride times the
// height. Unlike ReadSourceFrame this sets neither m_frameIndex nor m_source, which keeps it
// usable from several threads.
bool CAviFile::ReadStoredFrame(FrameLayout layout, std::uint8_t* into, std::int32_t index) {
    if (!ReadsStoredBytes(layout) || !m_reader || IsBad() || m_frameCount == 0)
        return false;
    return ReadFrameChunk(ClampedFrameIndex(index), [into](std::uint32_t) { return into; });
}

const std::uint8_t* CAviFile::SourceRow(std::uint32_t rowFromBottom) const {
    // In a top-down file of 100 rows the bottom row, 0, is stored row 99; in a bottom-up file it
    // is stored row 0.
    const std::uint32_t stored = m_srcTopDown ? m_srcRows - 1 - rowFromBottom : rowFromBottom;
    return m_source + static_cast<std::size_t>(stored) * m_srcStride;
}

// Needs m_source from ReadSourceFrame and an out already grown to the frame size. A DIB is filled
// bottom row first with padded rows, RGB top row first with rows of exactly 3 * w bytes.
bool CAviFile::ConvertFrame(CDynArray& out, bool dib) {
    const std::uint32_t w = GetWidth(), h = GetHeight();
    const std::uint32_t outStride = dib ? DibStride(w) : 3 * w;
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* src = SourceRow(dib ? y : h - 1 - y);
        std::uint8_t* dst = out.Data() + static_cast<std::size_t>(y) * outStride;
        switch (m_srcBitCount) {
        case 8:
            for (std::uint32_t x = 0; x < w; ++x, dst += 3) {
                if (src[x] >= m_palette.size()) {
                    ReportWarningText(
                        "%s: Color index %u of frame %d lies outside its color table (%u entries)",
                        m_fileName.c_str(), static_cast<unsigned>(src[x]), m_frameIndex,
                        static_cast<unsigned>(m_palette.size()));
                    return false;
                }
                // Table entries are stored blue, green, red, so red is e[2].
                const auto& e = m_palette[src[x]];
                PutPixel(dst, dib, e[2], e[1], e[0]);
            }
            break;
        case 16:
            for (std::uint32_t x = 0; x < w; ++x, dst += 3) {
                // Red lies in bits 10 to 14, green in 5 to 9, blue in 0 to 4; each is shifted to
                // the top five bits of its byte. 0x7C00 gives red 0xF8 and nothing else, and full
                // white comes out as 248, not 255.
                const std::uint16_t p = LoadLe16(src + 2 * x);
                PutPixel(dst, dib, static_cast<std::uint8_t>((p >> 7) & 0xF8),
                         static_cast<std::uint8_t>((p >> 2) & 0xF8),
                         static_cast<std::uint8_t>((p << 3) & 0xF8));
            }
            break;
        case 24:
            // Stored pixels are already in DIB order. Only top-down frames get here with dib set,
            // since GetFrameDib reads bottom-up ones directly.
            if (dib)
                std::memcpy(dst, src, 3 * w);
            else
                SwapRedBlue(dst, src, w);
            break;
        // ReadSourceFrame let no other depth through. The fourth byte of each pixel is dropped.
        default: // 32
            for (std::uint32_t x = 0; x < w; ++x, dst += 3, src += 4)
                PutPixel(dst, dib, src[2], src[1], src[0]);
            break;
        }
    }
    return true;
}

bool CAviFile::GetFrame(CDynArray& rgb, std::int32_t index) {
    // The stored frame goes to the work buffer because its rows are still needed while rgb is
    // being filled.
    if (!ReadSourceFrame(index, WorkFrameBuffer()) || !rgb.Grow(GetFrameBytes()))
        return false;
    return ConvertFrame(rgb, false);
}

bool CAviFile::GetFrameDib(CDynArray& dib, std::int32_t index) {
    // A bottom-up 24-bit frame is a DIB already: it is read straight into place.
    if (m_srcBitCount == 24 && !m_srcTopDown)
        return ReadSourceFrame(index, dib);
    if (!ReadSourceFrame(index, WorkFrameBuffer()) || !dib.Grow(GetFrameBytes()))
        return false;
    return ConvertFrame(dib, true);
}

bool CAviFile::WriteFrame(const CDynArray& rgb, std::uint32_t, std::int32_t index) {
    if (!m_writer || IsBad())
        return false;
    const std::uint32_t w = GetWidth(), h = GetHeight();
    const std::uint32_t frameBytes = GetFrameBytes();
    const char* n = m_fileName.c_str();
    // The room in the buffer is tested, not the byte count passed in, which is ignored: a 320 x
    // 240 frame needs 230400 bytes.
    if (!rgb.Data() || rgb.Capacity() < 3 * w * h) {
        ReportWarningText("%s: Frame %d holds fewer than %u bytes", n, index, 3 * w * h);
        return false;
    }
    CDynArray& work = WorkFrameBuffer();
    if (!work.Grow(frameBytes))
        return false;
    Rgb24ToDib(rgb, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), work);
    const AviStatus status =
        m_writer->Write(m_videoStream, static_cast<std::uint32_t>(index), 1,
                        std::span<const std::uint8_t>(work.Data(), frameBytes), AVIIF_KEYFRAME);
    if (status == AviStatus::Ok)
        return true;
    // A failed write would likely repeat for each further frame, so it is reported once and the
    // flag also silences Close. Other errors are reported every time with the writer's own text.
    if (status == AviStatus::WriteFailed) {
        if (!m_writeFailed)
            ReportWarningText("Cannot write avi data (%s)", n);
        m_writeFailed = true;
    } else {
        ReportWarningText("%s: %s", n, m_writer->ErrorText().c_str());
    }
    return false;
}
