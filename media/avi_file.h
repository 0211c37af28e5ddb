#pragma once
// AVI files as media objects. A reader delivers the first video stream as 24-bit
// frames, whatever uncompressed depth it is stored at (8 bits with a colour table,
// 16 bits 5-5-5, 24 or 32 bits, bottom-up or top-down), and the first sound stream
// when it is 16-bit PCM. A writer stores uncompressed 24-bit frames, every one a key
// frame, at a whole number of frames per second.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/mov_base.h"
#include "media/wav_reader.h"
#include "platform/avi_reader.h"
#include "platform/avi_writer.h"

class CAviFile : public CMovVideo {
public:
    // Reading: mode "r" (only the first character counts) opens the file; any other
    // mode only records the name. Test IsBad() afterwards.
    CAviFile(const std::string& fileName, const std::string& mode);
    // Writing: creates the file for frames of width x height at frameRate frames a
    // second. options are for tests that need a small RIFF limit.
    CAviFile(const std::string& fileName, std::uint32_t width, std::uint32_t height,
             std::int32_t frameRate, AviWriterOptions options = {});
    ~CAviFile() override;

    bool ReadAudio(CDynArray& buffer, std::uint32_t& bytes) override;
    std::int16_t GetChannels() override;
    std::uint32_t GetSampleRate() override;
    std::int16_t GetBitsPerSample() override;
    std::uint32_t GetAudioBytes() override;
    std::uint32_t GetAudioBytesRead() override;
    bool HasAudio() override { return m_audioOpen; }
    bool GetFrame(CDynArray& frame, std::int32_t index) override;
    bool GetFrameDib(CDynArray& frame, std::int32_t index) override;
    // Stored frames are DIBs, or as cheaply made DIBs as packed RGB24.
    FrameLayout StoredLayout() override { return FrameLayout::kDib24; }
    bool ReadsStoredBytes(FrameLayout layout) override {
        return layout == FrameLayout::kDib24 && m_srcBitCount == 24 && !m_srcTopDown;
    }
    bool ReadsFramesOnAnyThread(FrameLayout layout) override { return ReadsStoredBytes(layout); }
    bool ReadStoredFrame(FrameLayout layout, std::uint8_t* into, std::int32_t index) override;
    bool WriteFrame(const CDynArray& frame, std::uint32_t bytes, std::int32_t index) override;

    // Finishes a written file (indexes and headers); false, after a warning, when it
    // could not be written completely. The destructor closes a file left open.
    bool Close();

private:
    void OpenForRead(const std::string& name);
    void OpenAudio(const std::string& name);
    // Reads the stored frame at index (clamped) into target; SourceRow then finds its
    // rows, counted from the bottom.
    bool ReadSourceFrame(std::int32_t index, CDynArray& target);
    std::int32_t ClampedFrameIndex(std::int32_t index) const;
    // Reads the stored frame at index into room(bytes), a place for its bytes (null
    // for none); changes nothing in the object, so that threads may read at once.
    template <class Room> bool ReadFrameChunk(std::int32_t index, Room room);
    const std::uint8_t* SourceRow(std::uint32_t rowFromBottom) const;
    bool ConvertFrame(CDynArray& out, bool dib);

    std::unique_ptr<AviReader> m_reader;
    std::unique_ptr<AviWriter> m_writer;
    int m_videoStream = -1;
    int m_audioStream = -1;
    bool m_fileOpen = false, m_videoOpen = false, m_audioOpen = false;
    WAVEFORMATEX m_audioFormat; // the first 18 bytes of the sound stream's format at most
    std::uint32_t m_audioBytes = 0;
    std::uint32_t m_audioBytesRead = 0;
    std::uint32_t m_audioPosition = 0;
    std::uint16_t m_srcBitCount = 24;
    std::uint32_t m_srcCompression = 0;
    bool m_srcTopDown = false;
    std::vector<std::array<std::uint8_t, 4>> m_palette; // blue, green, red, reserved
    std::uint32_t m_srcStride = 0;
    std::uint32_t m_srcRows = 0;
    const std::uint8_t* m_source = nullptr; // the frame last read, valid during one call
    std::int32_t m_frameIndex = 0;          // its index, for messages
    bool m_writeFailed = false;             // reported once, not again at the close
};
