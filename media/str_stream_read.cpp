// The reading side of CStrStream: the sector scan with its seek index and frame
// access by number. Nothing read from a sector header is trusted: sector counts are
// bounded by the file, frame sizes by the bytes actually read, and every walk moves
// forward by whole sectors so that it ends at the end of the file.

#include <algorithm>
#include <array>
#include <cstring>

#include "media/str_format.h"
#include "media/str_kova_frame.h"
#include "media/str_stream.h"
#include "platform/riff_bytes.h"

namespace {
bool IsSoundSubheader(const std::uint8_t* subheader) {
    return (subheader[kXaSubmodeOffset] & kXaSubmodeAudio) != 0;
}

bool IsEmptySubheader(const std::uint8_t* subheader) {
    return subheader[kXaSubmodeOffset] == 0 && subheader[kXaCodingOffset] == 0;
}
} // namespace

CStrStream::SectorKind CStrStream::ReadSectorHead(std::int64_t at, std::uint8_t* subheader) {
    if (!m_file || !m_header || mmioSeek(m_file.get(), at, SEEK_FROM_START) != at)
        return SectorKind::End;
    if (m_form2336) {
        std::array<std::uint8_t, kStrSubheaderBytes> sub{};
        if (mmioRead(m_file.get(), sub.data(), kStrSubheaderBytes) != kStrSubheaderBytes)
            return SectorKind::End;
        if (subheader)
            std::memcpy(subheader, sub.data(), sub.size());
        if (IsSoundSubheader(sub.data()) || IsEmptySubheader(sub.data()))
            return SectorKind::Other;
    }
    return m_header->Read(m_file.get()) ? SectorKind::Video : SectorKind::End;
}

bool CStrStream::ScanSectors() {
    if (!m_file || !m_header)
        return false;
    std::array<std::uint8_t, 8> first{};
    if (mmioSeek(m_file.get(), 0, SEEK_FROM_START) != 0 ||
        mmioRead(m_file.get(), first.data(), first.size()) !=
            static_cast<std::int64_t>(first.size()))
        return false;
    // The 2336-byte form begins with the two copies of a subheader.
    m_form2336 = LoadLe32(first.data()) == LoadLe32(first.data() + 4);
    // Not even one whole sector: no stream, however its first bytes look.
    if (m_file->Size() < SectorBytes())
        return false;

    m_index.clear();
    m_indexFrames.clear();
    m_nextFrameAt = 0;
    std::uint64_t frameStarts = 0;
    std::uint64_t videoSectors = 0;
    bool haveFirst = false;
    std::uint32_t firstFrame = 0;
    std::uint32_t highest = 0;
    std::int64_t at = 0;
    for (;; at += SectorBytes()) {
        const SectorKind kind = ReadSectorHead(at, nullptr);
        if (kind == SectorKind::End)
            break;
        if (kind == SectorKind::Other)
            continue;
        ++videoSectors;
        if (!haveFirst) {
            haveFirst = true;
            firstFrame = highest = m_header->frameCount;
            SetWidth(m_header->GetWidth());
            SetHeight(m_header->GetHeight());
        }
        highest = std::max(highest, m_header->frameCount);
        if (m_header->secCount == 0) {
            if (frameStarts % kStrIndexStep == 0) {
                m_index.push_back(at);
                m_indexFrames.push_back(m_header->frameCount);
            }
            ++frameStarts;
        }
    }
    m_index.push_back(at);
    m_firstFrame = firstFrame;
    // Frames are numbered from the first one met. Numbers that run backwards count
    // by the highest one seen, and no stream holds more frames than video sectors.
    const std::uint64_t span = haveFirst ? std::uint64_t{highest} - firstFrame + 1 : 0;
    m_frameCount = static_cast<std::uint32_t>(std::min(span, videoSectors));
    mmioSeek(m_file.get(), 0, SEEK_FROM_START);
    return true;
}

std::optional<std::int64_t> CStrStream::FrameOffset(std::int32_t n) {
    if (n < 0 || m_indexFrames.empty())
        return std::nullopt;
    const std::uint64_t wanted = std::uint64_t{m_firstFrame} + static_cast<std::uint64_t>(n);
    if (wanted > UINT32_MAX)
        return std::nullopt;
    // Start from the last indexed frame start at or before the wanted number; in a
    // stream without gaps in its numbering that is entry n / 10.
    std::size_t j = std::min<std::size_t>(static_cast<std::size_t>(n) / kStrIndexStep,
                                          m_indexFrames.size() - 1);
    while (j > 0 && m_indexFrames[j] > wanted)
        --j;
    while (j + 1 < m_indexFrames.size() && m_indexFrames[j + 1] <= wanted)
        ++j;
    for (std::int64_t at = m_index[j];; at += SectorBytes()) {
        const SectorKind kind = ReadSectorHead(at, nullptr);
        if (kind == SectorKind::End)
            return std::nullopt;
        if (kind == SectorKind::Other)
            continue;
        if (m_header->frameCount == wanted)
            return at;
        // Past the place where the frame would start.
        if (m_header->secCount == 0 && m_header->frameCount > wanted)
            return std::nullopt;
    }
}

CStrStream::FrameRead CStrStream::ReadFrameFrom(std::int64_t at, CDynArray& bits,
                                                std::vector<std::uint8_t>* sound) {
    FrameRead result{0, at};
    const std::int64_t fileSize = m_file ? m_file->Size() : 0;
    std::uint32_t sectors = 0;
    std::uint32_t wantSectors = 0;
    std::uint32_t frameNumber = 0;
    std::uint32_t frameSize = 0;
    std::uint16_t lastSecCount = 0;
    std::uint32_t headerSectors = 0;
    bool complete = false;
    std::uint64_t gathered = 0;
    std::array<std::uint8_t, kStrSubheaderBytes> sub{};
    for (;;) {
        const SectorKind kind = ReadSectorHead(at, sub.data());
        if (kind == SectorKind::End)
            break;
        if (kind == SectorKind::Other) {
            if (sound && IsSoundSubheader(sub.data())) {
                const std::size_t base = sound->size();
                sound->resize(base + kStrSoundRecordBytes);
                std::uint8_t* record = sound->data() + base;
                StoreLe16(record, static_cast<std::uint16_t>(sectors));
                std::memcpy(record + 2, sub.data(), sub.size());
                if (mmioRead(m_file.get(), record + 2 + kStrSubheaderBytes, kStrRawDataBytes) !=
                    kStrRawDataBytes) {
                    sound->resize(base);
                    at += SectorBytes();
                    break;
                }
            }
            at += SectorBytes();
            continue;
        }
        if (sectors == 0) {
            frameNumber = m_header->frameCount;
            frameSize = m_header->frameSize;
            // The header's sector count, but never more sectors than the file holds
            // from here, and at least the one in hand.
            const std::int64_t left = (fileSize - at + SectorBytes() - 1) / SectorBytes();
            wantSectors = static_cast<std::uint32_t>(
                std::clamp<std::int64_t>(m_header->nSectors, 1, std::max<std::int64_t>(left, 1)));
            lastSecCount = static_cast<std::uint16_t>(m_header->nSectors - 1);
            headerSectors = std::max<std::uint32_t>(m_header->nSectors, 1);
            if (!bits.Grow(wantSectors * kStrSectorPayload))
                break;
        } else if (m_header->frameCount != frameNumber) {
            complete = true; // the next frame begins; it is not part of this one
            break;
        }
        const std::uint16_t secCount = m_header->secCount;
        const std::int64_t got =
            mmioRead(m_file.get(), bits.Data() + std::size_t{sectors} * kStrSectorPayload,
                     kStrSectorPayload);
        at += SectorBytes();
        ++sectors;
        if (got > 0)
            gathered += static_cast<std::uint64_t>(got);
        if (got != kStrSectorPayload)
            break;
        complete = secCount == lastSecCount || sectors >= headerSectors;
        if (complete || sectors >= wantSectors)
            break;
    }
    result.next = at;
    // A frame whose sectors give fewer bytes than its size (its sectors break off),
    // or whose own sector count the file ends before, is lost, not shorter: the file
    // was cut there, and handing out part of it would pass it off as whole.
    if (sectors > 0 && complete && gathered >= frameSize)
        result.bytes = frameSize;
    return result;
}

std::uint32_t CStrStream::ReadRawFrame(CDynArray& bits, std::int32_t index) {
    if (index < 0 || static_cast<std::uint32_t>(index) >= GetFrameCount())
        return 0;
    const std::optional<std::int64_t> at = FrameOffset(index);
    if (!at)
        return 0;
    return ReadFrameFrom(*at, bits, nullptr).bytes;
}

bool CStrStream::GetFrame(CDynArray& rgb, std::int32_t index) {
    CDynArray& bits = WorkFrameBuffer();
    const std::uint32_t bytes = ReadRawFrame(bits, index);
    return bytes != 0 && DecodeKovaFrame(m_codec, bits, bytes, GetWidth(), GetHeight(), rgb);
}

bool CStrStream::GetFrameDib(CDynArray& dib, std::int32_t index) {
    const std::uint32_t bytes = ReadRawFrame(dib, index);
    return bytes != 0 && DecodeKovaFrameDib(m_codec, dib, bytes, GetWidth(), GetHeight(), dib);
}

std::uint32_t CStrStream::ReadNextFrame(CDynArray& bits, CDynArray& sound,
                                        std::uint32_t& soundRecords) {
    soundRecords = 0;
    if (!m_file || m_writing)
        return 0;
    std::vector<std::uint8_t> records;
    const FrameRead read = ReadFrameFrom(m_nextFrameAt, bits, &records);
    m_nextFrameAt = read.next;
    if (!records.empty() && sound.Grow(static_cast<std::uint32_t>(records.size()))) {
        std::memcpy(sound.Data(), records.data(), records.size());
        soundRecords = static_cast<std::uint32_t>(records.size() / kStrSoundRecordBytes);
    }
    return read.bytes;
}
