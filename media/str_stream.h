#pragma once
// The STR sector stream: KOVA frames cut into sectors of 2016 payload bytes behind
// a 32-byte header (2048-byte form), or in 2336-byte sectors with an XA subheader
// among which sound sectors may stand. A reader scans the sectors once and keeps a
// seek index of every tenth frame start; a writer encodes each frame within the
// budget that its stream mode or its byte limit gives and writes its sectors.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codec/kova_codec.h"
#include "media/mov_base.h"
#include "media/str_sector_header.h"
#include "media/stream_mode.h"
#include "platform/mmio.h"
#include "words/script_keywords.h"

class CStrStream : public CMovVideo {
public:
    // A writer opens nothing: its file is created by OpenForWrite, once the frame
    // size is set.
    // Writer from the application's settings; a mode text that begins with 'r' only
    // fails the object (this constructor writes).
    CStrStream(const std::string& fileName, const KovaWriterSettings& settings, std::uint32_t width,
               std::uint32_t height, const std::string& mode);
    // Writer from script words, read as the CMovBase::To value says:
    //   0: name, speed, frame rate, channels, version, leap, XA frequency, audio mode
    //   1: name, speed, frame rate, channels, version, leap
    //   2: name, limit size, frame mode, version
    // Refused words are reported to report.
    CStrStream(std::uint32_t to, std::span<const std::string> words,
               ScriptWordErrorReporter& report);
    // An existing stream: flags are mmioOpen's (MMIO_ALLOCBUF to read); with
    // MMIO_WRITE nothing is scanned. header, the stream's own, is used for every
    // sector (a plain CStrSectorHeader when null).
    CStrStream(const std::string& path, std::uint32_t flags, bool form2336,
               std::unique_ptr<CStrSectorHeader> header);
    ~CStrStream() override;

    bool Is37_8kHz() override;
    bool IsStereo() override;
    bool HasAudio() override;
    bool GetFrame(CDynArray& rgb, std::int32_t index) override;
    bool GetFrameDib(CDynArray& dib, std::int32_t index) override;
    std::uint32_t ReadRawFrame(CDynArray& bits, std::int32_t index) override;
    bool WriteFrame(const CDynArray& rgb, std::uint32_t bytes, std::int32_t index) override;
    // Frames go to the encoder as they are given, packed RGB24 or DIB.
    bool TakesLayout(FrameLayout) override { return true; }
    bool WriteFrameIn(FrameLayout layout, const CDynArray& frame, std::uint32_t bytes,
                      std::int32_t index) override;
    std::uint32_t FramesAhead() override;
    void AnnounceFrames(std::int32_t index, std::span<const CDynArray* const> next,
                        FrameLayout layout, bool lastOnes) override;

    // Closes the file and drops the header and the seek index; false only when
    // buffered sectors could not be written out (reported). A stream written takes
    // its name now.
    virtual bool Close();
    // Closes a stream being written without giving it its name, handing over what it
    // holds (to be read again or named later); false, as Close, when buffered sectors
    // could not be written out.
    bool CloseInto(TargetFile& file);
    // The stream mode's code: 0xFFFF for a writer without a mode, 0 for a reader.
    virtual std::uint16_t GetModeCode();
    // The next frame in file order from where the last call stopped (the start of
    // the file after a scan), with the XA sound sectors met on the way appended to
    // sound as records of kStrSoundRecordBytes: u16 number of the frame's video
    // sectors before it, the 8-byte subheader and the 2328 data bytes. The frame's
    // byte count, 0 at the end.
    virtual std::uint32_t ReadNextFrame(CDynArray& bits, CDynArray& sound,
                                        std::uint32_t& soundRecords);

    // Walks the whole file: sector form, frame count, frame size and seek index.
    bool ScanSectors();
    // File offset of the first sector of frame n (0-based, counted from the stream's
    // first frame number); nothing when the frame is not in the file.
    std::optional<std::int64_t> FrameOffset(std::int32_t n);

    // Creates the file of a writer when none is open and makes the stream's own video
    // header for the frame size; true when the file is open. A reader opens nothing.
    bool OpenForWrite();
    // Writes an already encoded frame in at least minSectors sectors.
    bool WriteEncodedFrame(const std::uint8_t* frame, std::uint32_t size, std::uint32_t minSectors);
    bool WriteFrameSectors(std::span<const std::uint8_t> frame, std::uint32_t minSectors);

    // What the next frame may take: the encoder's byte budget (0: none) and the
    // fewest sectors it is written in.
    struct FrameBudget {
        std::uint32_t bytes = 0;
        std::uint32_t minSectors = 0;
    };
    FrameBudget NextFrameBudget() const { return BudgetOf(m_mode.SectorsForNextFrame()); }

    bool Is2336Form() const { return m_form2336 != 0; }
    bool IsWriting() const { return m_writing != 0; }
    std::uint16_t QuantiserScale() const { return m_scale; }
    const CKovaCodec& Codec() const { return m_codec; }
    // Offsets of every tenth frame start in file order, then the end of the walk.
    std::span<const std::int64_t> SeekIndex() const { return m_index; }
    std::uint32_t FirstFrameNumber() const { return m_firstFrame; }
    CStrSectorHeader* Header() const { return m_header.get(); }

private:
    // Until a writer's settings or words say otherwise: no stream mode, no limit.
    static KovaWriterSettings NoModeNoLimit();
    // The budget of a frame to which the stream mode gives `modeSectors`, which count only
    // where the mode controls the size.
    FrameBudget BudgetOf(std::uint32_t modeSectors) const;

    enum class SectorKind { Video, Other, End };
    struct FrameRead {
        std::uint32_t bytes = 0;
        std::int64_t next = 0; // where the walk stopped
    };

    std::int64_t SectorBytes() const;
    SectorKind ReadSectorHead(std::int64_t at, std::uint8_t* subheader);
    FrameRead ReadFrameFrom(std::int64_t at, CDynArray& bits, std::vector<std::uint8_t>* sound);
    bool WriteAll(const void* data, std::uint32_t count);

    KovaWriterSettings m_settings = NoModeNoLimit();
    CStreamMode m_mode;
    MmioHandle m_file;
    std::unique_ptr<CStrSectorHeader> m_header;
    std::uint32_t m_writing = 0;
    std::uint32_t m_form2336 = 0;
    std::uint16_t m_scale = 0;
    CKovaCodec m_codec;
    std::vector<std::uint32_t> m_aheadBudgets; // kept to spare an allocation a frame
    std::vector<std::int64_t> m_index;
    // Frame number of the frame start behind each index entry but the last.
    std::vector<std::uint32_t> m_indexFrames;
    std::uint32_t m_firstFrame = 0;
    std::int64_t m_nextFrameAt = 0;
};
