#pragma once
// The interleaver: makes the final CD-ROM stream from an already encoded video (an
// STR stream or a BS sequence, read frame by frame as stored bitstreams) and an XA
// sector file. With sound every sector is 2336 bytes and one XA sector stands at
// every position that the stream mode's audio interval gives; the frames, under
// freshly made STR headers, fill the others. Without sound the video alone is
// repacked into 2048-byte sectors in the mode's pattern.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "codec/dyn_array.h"
#include "media/mov_base.h"
#include "media/str_sector_header.h"
#include "media/stream_mode.h"
#include "platform/job_status.h"
#include "platform/mmio.h"

class MixProgress;

class CMixAv {
public:
    // Opens the video through the video factory and, with sound (the mode's audio),
    // the XA file, and creates the output. Never throws: a failure is reported and
    // leaves IsBad().
    CMixAv(const std::string& output, const std::string& video, const std::string& videoFormat,
           const std::string& xa, const StreamSettings& mode);
    // The same over a video source that is already open (null counts as failed).
    CMixAv(const std::string& output, std::unique_ptr<CMovVideo> video, const std::string& xa,
           const StreamSettings& mode);
    ~CMixAv();
    CMixAv(const CMixAv&) = delete;
    CMixAv& operator=(const CMixAv&) = delete;

    bool IsBad() const { return m_state != 0; }

    // Writes the whole stream, pumping messages after every sector. Failed when the
    // stream could not be written whole (a write failed, or a frame of the source
    // could not be read), which also raises the cancel flag so the loop stops. What
    // was written stays.
    JobStatus Run(MixProgress& progress);

private:
    // Builds the stream mode (which reports its own refusals) and the buffers.
    explicit CMixAv(const StreamSettings& mode);
    void Open(std::unique_ptr<CMovVideo> video, const std::string& output, const std::string& xa);
    // The next chunk of up to one payload for the frame being written (empty for its
    // padding sectors), starting the next frame when the last is done; nothing when
    // the video is done. false in ok when a frame of the source could not be read.
    std::optional<std::span<const std::uint8_t>> NextVideoSector(CStrVideoHeader& header, bool& ok);
    // A video sector in the form the sound flag gives; false after a failed write.
    bool WriteVideoSector(std::span<const std::uint8_t> chunk, CStrVideoHeader& header);
    bool WriteAudioSector(std::span<const std::uint8_t> sector);
    bool WriteFillers(std::uint32_t& pending);
    bool Put(const std::uint8_t* data, std::uint32_t count);

    std::uint32_t m_state = 0;
    std::string m_outputName;
    std::unique_ptr<MmioFile> m_output;
    std::unique_ptr<MmioFile> m_soundFile;
    std::unique_ptr<CMovVideo> m_video;
    bool m_sound;
    CStreamMode m_mode;
    std::unique_ptr<std::uint8_t[]> m_zeroSector;
    CDynArray m_soundBuffer;
    CDynArray m_frame;
    std::uint32_t m_readPos = 0;
    std::uint32_t m_end = 0;
    std::uint32_t m_nextFrame = 0;
};
