#pragma once
// BS video: a numbered sequence of files, each holding exactly the KOVA bitstream
// of one frame (no header, no padding). A writer encodes each frame within the
// budget of its stream mode or its byte limit; a reader decodes a file back or
// hands its bytes out unchanged. The frame size is not stored: the creator gives it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "codec/kova_codec.h"
#include "media/mov_base.h"
#include "media/str_format.h"
#include "media/stream_mode.h"
#include "words/script_keywords.h"

class CBsSeq : public CMovVideo {
public:
    // From the application's settings; mode "r" reads, anything else writes.
    CBsSeq(const std::string& fileName, const KovaWriterSettings& settings, std::uint32_t width,
           std::uint32_t height, const std::string& mode);
    // A writer from script words (see SetParams); the creator sets the frame size.
    CBsSeq(std::uint32_t to, std::span<const std::string> words, ScriptWordErrorReporter& report);
    ~CBsSeq() override = default;

    // "r" (first character): the named file must exist; the run of numbered files
    // from it gives the frame count. Otherwise resolves the name for writing and,
    // when mode-controlled, sets the stream mode. False when it cannot.
    bool Open(const std::string& mode);
    // Words as the CMovBase::To value says (every parser runs and reports its own
    // bad word):
    //   0: name, speed, frame rate, channels, version, leap, XA frequency, audio mode
    //   1: name, speed, frame rate, channels, version, leap
    //   2: name, limit size, frame mode, version
    // True when every word was accepted and Open("w") succeeded. Refused words are
    // reported to report.
    bool SetParams(std::uint32_t to, std::span<const std::string> words,
                   ScriptWordErrorReporter& report);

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

    // The byte budget of the next frame written.
    std::uint32_t NextFrameBudget() const { return BudgetOf(m_mode.SectorsForNextFrame()); }
    // The file of frame index.
    std::string FrameFileName(std::int32_t index) const override;
    std::uint16_t QuantiserScale() const { return m_scale; }
    const CKovaCodec& Codec() const { return m_codec; }
    bool IsModeControlled() const { return m_settings.modeControlled; }
    const CStreamMode& StreamMode() const { return m_mode; }

private:
    // The budget of a frame to which the stream mode gives `modeSectors`, which count only
    // where the mode controls the size.
    std::uint32_t BudgetOf(std::uint32_t modeSectors) const;
    // 15 fps, x2, one channel, 37.8 kHz stereo sound; 10080 bytes a frame.
    static KovaWriterSettings ScriptDefaults();

    struct FileRead {
        bool opened = false;
        std::uint64_t size = 0;
        std::uint32_t bytes = 0;
    };
    // Reads frame index's file into buffer, grown to the file's size.
    FileRead ReadFrameFile(std::int32_t index, CDynArray& buffer);

    std::string m_extension;
    std::string m_prefix;
    std::string m_pattern;
    std::int32_t m_first = 0;
    CStreamMode m_mode;
    std::uint16_t m_scale = 1;
    // Fields that script words do not set keep these.
    KovaWriterSettings m_settings = ScriptDefaults();
    CKovaCodec m_codec;
    std::vector<std::uint32_t> m_aheadBudgets; // kept to spare an allocation a frame
};
