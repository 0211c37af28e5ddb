/*
 * Interleaves the encoded frames of a video with an XA sound file into one stream of sectors. The
 * constructors check the mode and the sources and create the output last; any failure sets
 * m_state, and Run then refuses to start. Run walks through the sector positions, gives every
 * period-th one to sound and the others to video, and takes video data from NextVideoSector piece
 * by piece. A position whose source has run dry is counted as pending and written as zeros only if
 * a real sector follows. The header passed between these methods carries the state of the current
 * frame.
 */
#include "media/mix_av.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>

#include "codec/xa_format.h"
#include "media/file_factory.h"
#include "media/mix_progress.h"
#include "media/str_format.h"
#include "platform/clamp_int.h"
#include "platform/file_identity.h"
#include "platform/message_pump.h"
#include "platform/message_text.h"
#include "platform/reader_limits.h"
#include "platform/warning.h"

namespace {

// Creating the output over one of the sources would destroy it while it is read.
bool RefuseOwnSource(const std::string& target, const std::string& source) {
    // The files themselves are compared through SameFile, and the warning is given here so that
    // callers need only stop.
    if (!SameFile(target, source))
        return false;
    ReportWarningText("Cannot write %s over one of its sources", target.c_str());
    return true;
}

} // namespace

CMixAv::CMixAv(const StreamSettings& mode)
    : m_sound(mode.audio), m_mode(mode), m_soundBuffer(static_cast<std::uint32_t>(kXaSectorBytes)) {
    // The other constructors delegate to this one and test IsBad before they open anything.
    if (m_mode.GetCode() == CStreamMode::kNoMode)
        m_state = 1;
}

CMixAv::CMixAv(const std::string& output, const std::string& video, const std::string& videoFormat,
               const std::string& xa, const StreamSettings& mode)
    : CMixAv(mode) {
    if (IsBad())
        return;
    std::unique_ptr<CMovVideo> source;
    try {
        // The size 0, 0 is a placeholder: for a raw format the factory replaces it when reading,
        // and the other readers are not given it.
        source = OpenVideoFile(video, videoFormat, "r", 0, 0);
    } catch (const CFileException&) {
        // The source has said why; a failed open is a failed interleaver.
        m_state = 1;
        return;
    }
    Open(std::move(source), output, xa);
}

CMixAv::CMixAv(const std::string& output, std::unique_ptr<CMovVideo> video, const std::string& xa,
               const StreamSettings& mode)
    : CMixAv(mode) {
    if (!IsBad())
        Open(std::move(video), output, xa);
}

CMixAv::~CMixAv() = default;

void CMixAv::Open(std::unique_ptr<CMovVideo> video, const std::string& output,
                  const std::string& xa) {
    m_video = std::move(video);
    if (!m_video || m_video->IsBad()) {
        m_state = 1;
        return;
    }
    // The sound file is opened before the output is created, so a missing one leaves an existing
    // output file untouched.
    if (m_sound) {
        m_soundFile = std::make_unique<MmioFile>(xa, MMIO_ALLOCBUF);
        if (!m_soundFile->IsOpen()) {
            ReportWarningText("Cannnot open %s", xa.c_str());
            m_state = 1;
            return;
        }
    }
    // Every frame file of a BS video is a source, not only the one named.
    bool own = m_sound && RefuseOwnSource(output, xa);
    for (const std::string& file : FrameFiles(*m_video, m_video->GetFrameCount()))
        own = own || RefuseOwnSource(output, file);
    // Once own is true no further comparison runs, so a single warning appears however many
    // sources match.
    if (own || RefuseOwnSource(output, m_video->FileName())) {
        m_state = 1;
        return;
    }
    m_outputName = output;
    // MMIO_CREATE empties an existing file, so this has to come after all the checks on the
    // sources.
    m_output = std::make_unique<MmioFile>(output, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    if (!m_output->IsOpen()) {
        ReportWarningText("Cannnot open %s", output.c_str());
        m_state = 1;
        return;
    }
    // The parentheses zero the array, which serves as padding and as filler. With nothrow a lack
    // of memory ends in the bad state and not in an exception.
    m_zeroSector.reset(new (std::nothrow) std::uint8_t[kStrRawSectorBytes]());
    if (!m_zeroSector || !m_soundBuffer.Data()) {
        ReportWarning("Cannot allocate memory (CMixAv::CMixAv)");
        m_state = 1;
    }
}

JobStatus CMixAv::Run(MixProgress& progress) {
    // IsBad is tested first because m_output can still be null in a bad object.
    if (IsBad() || !m_output->IsOpen())
        return JobStatus::Failed;
    CStrVideoHeader header;
    header.frameCount = 0;
    bool videoDone = false;
    // Without sound this is true from the start, so the end of the video alone ends the loop and
    // no fillers arise.
    bool soundDone = !m_sound;
    bool failed = false;
    // The sound positions are counted over the whole file: every sector, video,
    // filler or sound, moves the count.
    const std::uint64_t period = static_cast<std::uint64_t>(std::max(m_mode.AudioInterval(), 1));
    m_nextFrame = 0;
    m_readPos = m_end = 0;
    std::uint64_t k = 0;
    std::uint32_t pending = 0;
    const int frames = ClampToInt(m_video->GetFrameCount());

    progress.SetRange(0, frames);
    progress.SetCancel(false);
    for (;;) {
        if (videoDone && soundDone)
            break;
        bool ok = true;
        // With a period of 8, sound takes positions 7, 15, 23 and so on, the last of each group.
        if (m_sound && k % period == period - 1) {
            const std::int64_t got = m_soundFile->Read(m_soundBuffer.Data(), kXaSectorBytes);
            if (got != kXaSectorBytes) {
                // A partial last sector is dropped.
                soundDone = true;
                // With both sources at their end the loop stops without counting this position,
                // and any pending fillers are dropped.
                if (videoDone)
                    break;
                ++pending;
            } else {
                // Skipped positions are filled first, so that this sector lands at its own
                // position k and the sound keeps its spacing.
                ok = WriteFillers(pending) &&
                     WriteAudioSector(
                         {m_soundBuffer.Data(), static_cast<std::size_t>(kXaSectorBytes)});
            }
        } else {
            // An empty result has two meanings, told apart by ok: true is the end of the video,
            // false a frame that could not be read.
            const auto chunk = NextVideoSector(header, ok);
            if (chunk) {
                ok = WriteFillers(pending) && WriteVideoSector(*chunk, header);
            } else if (ok) {
                videoDone = true;
                if (soundDone)
                    break;
                ++pending;
            }
        }
        if (!ok) {
            failed = true;
            // Cancelling makes the loop end at the test below, and failed keeps this apart from a
            // cancel by the user.
            progress.SetCancel(true);
        }
        ++k;
        progress.SetCaption(
            MessageText("Video + Sound (Video:%d/%d)", ClampToInt(header.frameCount), frames)
                .c_str());
        progress.SetPos(ClampToInt(header.frameCount));
        // Messages are handled before the test, so a cancel that arrives through them stops the
        // loop before the next sector.
        PumpMessages();
        if (progress.Cancelled())
            break;
    }
    progress.SetPos(0);
    progress.SetCaption("");
    // Buffered sectors reach the disk only now; a stream that did not is no stream.
    if (m_output->Close() != MMSYSERR_NOERROR && !failed) {
        // Close stands first in the condition, so it runs after a failure too; the second half
        // keeps a run that already failed from warning again.
        ReportWarningText("Write error: Couldn't write %s.", m_outputName.c_str());
        progress.SetCancel(true);
        failed = true;
    }
    // Tested before the cancel state, because a failure sets that as well.
    if (failed)
        return JobStatus::Failed;
    return progress.Cancelled() ? JobStatus::Cancelled : JobStatus::Done;
}

std::optional<std::span<const std::uint8_t>> CMixAv::NextVideoSector(CStrVideoHeader& header,
                                                                     bool& ok) {
    ok = true;
    // The current frame goes on while it has bytes left or sectors to fill. A frame of 4100 bytes
    // with nSectors 5 yields chunks of 2016, 2016, 68, 0 and 0 bytes, with secCount running from 0
    // to 4.
    if (m_readPos < m_end || header.secCount + 1 < header.nSectors) {
        ++header.secCount;
    } else {
        // The source's frame count ends the video: a frame within it that reads as
        // empty is a fault of the source, not its end.
        if (m_nextFrame >= m_video->GetFrameCount())
            return std::nullopt;
        const std::uint32_t index = m_nextFrame++;
        const std::uint32_t bytes = m_video->ReadRawFrame(
            m_frame, static_cast<std::int32_t>(std::min<std::uint32_t>(index, INT32_MAX)));
        // The capacity test keeps the chunks cut from m_frame inside its buffer.
        if (bytes == 0 || bytes > m_frame.Capacity()) {
            // Named as the video job names a lost frame: by the file that holds it.
            const std::string file = m_video->FrameFileName(
                static_cast<std::int32_t>(std::min<std::uint32_t>(index, INT32_MAX)));
            ReportWarningText(
                "Interleave job failed: frame %llu of %u cannot be read from %s; frames "
                "written to %s: %u",
                index + 1ull, m_video->GetFrameCount(), file.c_str(), m_outputName.c_str(), index);
            ok = false;
            return std::nullopt;
        }
        const std::uint32_t sectors = SectorsOfBytes(bytes);
        const std::uint16_t m = m_mode.SectorsForNextFrame();
        // A frame that is too large is reported but still written whole: with 6 sectors needed and
        // 5 allowed, nSectors becomes 6 and the sectors after it move back by one.
        if (sectors > m) {
            ReportWarningText("The size of frame %d is too large. It must be less than %d sectors",
                              ClampToInt(header.frameCount + 1), m);
        }
        header.frameSize = bytes;
        ++header.frameCount;
        header.secCount = 0;
        // The count is 16 bits wide; no reader hands out a frame of 130 MB.
        header.nSectors = static_cast<std::uint16_t>(
            std::min<std::uint32_t>(std::max<std::uint32_t>(m, sectors), kMaxFrameSectors));
        // Height goes into the upper half and width into the lower: 320 by 240 gives 0x00F00140.
        header.m_width_height =
            (m_video->GetHeight() & 0xFFFF) << 16 | (m_video->GetWidth() & 0xFFFF);
        header.SetBitstreamWords(m_frame.Data(), bytes);
        // The mode advances only after its sector count was used above, once for each frame and
        // not for each sector.
        m_mode.Advance();
        m_readPos = 0;
        m_end = bytes;
    }
    // In the padding sectors of a frame n is 0. The empty chunk returned then is still a sector to
    // write, unlike nullopt.
    const std::uint32_t n = std::min(m_end - m_readPos, kStrSectorPayload);
    const std::span<const std::uint8_t> chunk(m_frame.Data() + m_readPos, n);
    // The chunk points into m_frame and is valid only until the next frame is read, so Run writes
    // it at once.
    m_readPos += n;
    return chunk;
}

bool CMixAv::Put(const std::uint8_t* data, std::uint32_t count) {
    // A count of 0 succeeds without a write, which is the normal case for the padding after a full
    // chunk.
    return count == 0 || CheckedMmioWrite(m_output.get(), data, static_cast<long>(count)) ==
                             static_cast<long>(count);
}

bool CMixAv::WriteVideoSector(std::span<const std::uint8_t> chunk, CStrVideoHeader& header) {
    const auto n =
        static_cast<std::uint32_t>(std::min<std::size_t>(chunk.size(), kStrSectorPayload));
    // With sound, each video sector also gets a subheader and tail bytes, so that it is as long as
    // a sound sector; without sound only header and payload are written. Zeros fill the payload: a
    // chunk of 68 bytes is followed by 1948 of them, plus the tail if there is one.
    if (m_sound)
        return Put(StrVideoSubheader.data(), kStrSubheaderBytes) && header.Write(m_output.get()) &&
               Put(chunk.data(), n) &&
               Put(m_zeroSector.get(), kStrSectorPayload + kStrRawTailBytes - n);
    return header.Write(m_output.get()) && Put(chunk.data(), n) &&
           Put(m_zeroSector.get(), kStrSectorPayload - n);
}

bool CMixAv::WriteAudioSector(std::span<const std::uint8_t> sector) {
    const auto n =
        static_cast<std::uint32_t>(std::min<std::size_t>(sector.size(), kStrRawSectorBytes));
    // A shorter sector is filled up with zeros to kStrRawSectorBytes, so that all positions in a
    // stream with sound have equal length.
    return Put(sector.data(), n) && Put(m_zeroSector.get(), kStrRawSectorBytes - n);
}

// Zero sectors stand at positions whose stream has run out, but only once a real
// sector follows them: the stream never ends in fillers.
bool CMixAv::WriteFillers(std::uint32_t& pending) {
    // The caller's count goes down with each filler written, so after success it is 0 and no
    // position is filled twice.
    for (; pending > 0; --pending)
        if (!WriteAudioSector({m_zeroSector.get(), kStrRawSectorBytes}))
            return false;
    return true;
}
