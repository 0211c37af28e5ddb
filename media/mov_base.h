#pragma once
// The media-file interface: every file read or written as media is a CMovBase
// (sound) or a CMovVideo (video). The engine, interleaver, viewers and script
// commands use only these virtual operations, so any source copies into any target.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "codec/dyn_array.h"
#include "codec/frame_layout.h"

// The 40-byte bitmap header that describes a video object's frames.
struct BITMAPINFOHEADER {
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 24;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};

class CMovBase {
public:
    // How a writer built from script words sizes its frames.
    enum To : std::uint32_t {
        ToModeWithSound = 0, // commands ending "Av"
        ToModeNoSound = 1,   // commands ending "V"
        ToLimit = 2,         // commands ending "C"
    };

    CMovBase() = default;
    virtual ~CMovBase() = default;
    CMovBase(const CMovBase&) = delete;
    CMovBase& operator=(const CMovBase&) = delete;

    // One body for every class: the slot exists, but no class overrides it.
    virtual bool IsBad() const final { return m_state != 0; }
    virtual bool ReadAudio(CDynArray& buffer, std::uint32_t& bytes);
    virtual std::int16_t GetChannels() { return 0; }
    virtual std::uint32_t GetSampleRate() { return 0; }
    virtual std::int16_t GetBitsPerSample() { return 0; }
    virtual std::uint32_t GetAudioBytes() { return 0; }
    virtual std::uint32_t GetAudioBytesRead() { return 0; }
    virtual bool Is37_8kHz() { return false; }
    virtual bool IsStereo() { return false; }

    const std::string& FileName() const { return m_fileName; }

protected:
    void SetBad() { m_state = 1; }
    // For the script constructors: true for a known To value; any other is reported
    // and fails the object.
    bool AcceptTo(std::uint32_t to);

    std::string m_fileName;
    std::uint32_t m_state = 0;
};

class CMovVideo : public CMovBase {
public:
    CMovVideo();
    ~CMovVideo() override = default;

    virtual bool HasAudio() { return false; }
    virtual bool SetWidth(std::uint32_t width);
    virtual std::uint32_t GetWidth();
    virtual bool SetHeight(std::uint32_t height);
    virtual std::uint32_t GetHeight();
    virtual bool SetFrameCount(std::uint32_t count);
    virtual std::uint32_t GetFrameCount();
    virtual BITMAPINFOHEADER* GetBitmapInfo();
    // One frame as a DIB: height x (3 x width rounded up to 4); a size beyond 32 bits
    // gives UINT32_MAX, which no buffer can be grown to.
    virtual std::uint32_t GetFrameBytes();
    virtual std::uint32_t GetImageSize();
    // Frame n as top-down packed RGB24.
    virtual bool GetFrame(CDynArray& frame, std::int32_t index);
    // Frame n as a bottom-up 24-bit DIB.
    virtual bool GetFrameDib(CDynArray& frame, std::int32_t index);
    // The layout this source gives its frames in at the least cost: the one it stores.
    virtual FrameLayout StoredLayout() { return FrameLayout::kRgb24; }
    // Frame n in layout: GetFrame or GetFrameDib.
    bool GetFrameIn(FrameLayout layout, CDynArray& frame, std::int32_t index);
    // Whether GetFrameIn(layout) only copies stored bytes into place, converting
    // nothing: such a read costs a small part of what encoding the frame does.
    virtual bool ReadsStoredBytes(FrameLayout) { return false; }
    // Whether ReadStoredFrame reads frames in layout: on any thread, while other threads
    // read other frames and the source's own thread goes on with its other calls.
    virtual bool ReadsFramesOnAnyThread(FrameLayout) { return false; }
    // Frame n in layout, as GetFrameIn gives it, into `into`, which holds GetFrameBytes();
    // true only once all of them are written, since `into` may hold anything before.
    // What goes wrong is said on the calling thread, in GetFrameIn's words.
    virtual bool ReadStoredFrame(FrameLayout, std::uint8_t*, std::int32_t) { return false; }
    // Frame n as its stored KOVA bitstream; the byte count, 0 when there is none.
    virtual std::uint32_t ReadRawFrame(CDynArray& bits, std::int32_t index);
    // Appends frame n, given as packed RGB24.
    virtual bool WriteFrame(const CDynArray& frame, std::uint32_t bytes, std::int32_t index);
    // Whether WriteFrameIn takes frames in layout as they are; packed RGB24 always.
    virtual bool TakesLayout(FrameLayout layout) { return layout == FrameLayout::kRgb24; }
    // Appends frame n, given in a layout that the writer takes (false for any other).
    virtual bool WriteFrameIn(FrameLayout layout, const CDynArray& frame, std::uint32_t bytes,
                              std::int32_t index);
    // How many frames after the one about to be written a writer can use before their
    // turn (an encoder with threads encodes them ahead); 0 for most.
    virtual std::uint32_t FramesAhead() { return 0; }
    // Before WriteFrameIn of frame n: next[k] is frame n + 1 + k, as WriteFrameIn will get
    // it, in the same layout; lastOnes: no frame comes after them.
    virtual void AnnounceFrames(std::int32_t, std::span<const CDynArray* const>, FrameLayout,
                                bool /*lastOnes*/) {}
    // The file that holds frame n: the object's own, or for one-file-per-frame
    // sequences that frame's file. Messages about a frame name it.
    virtual std::string FrameFileName(std::int32_t index) const;

protected:
    // A video object for the file name whose frames have the given size.
    CMovVideo(const std::string& fileName, std::uint32_t width, std::uint32_t height);
    // The frame size as the 16-bit values the frame layouts take; false when either
    // does not fit.
    bool FrameSize16(std::uint16_t& width, std::uint16_t& height);

    std::uint32_t m_frameCount = 0;
    std::unique_ptr<BITMAPINFOHEADER> m_bitmapInfo;
};

// The files that hold frames 0 to frames - 1 of video, each once: the object's one
// file for single-file formats, every frame's file for numbered sequences.
std::vector<std::string> FrameFiles(CMovVideo& video, std::uint32_t frames);

// Row conversions between packed RGB24 (top-down R,G,B) and the 24-bit DIB
// (bottom-up B,G,R, rows padded to 4 bytes). Source rows that lie beyond the source
// buffer are not read; their target rows become zero.
// The DIB row length; UINT32_MAX when it does not fit in 32 bits.
std::uint32_t DibStride(std::uint32_t width);
// height x DibStride(width), or UINT32_MAX when that does not fit in 32 bits.
std::uint32_t DibFrameBytes(std::uint32_t width, std::uint32_t height);
void Rgb24ToDib(const CDynArray& rgb, std::uint16_t width, std::uint16_t height, CDynArray& dib);
void DibToRgb24(const CDynArray& dib, std::uint16_t width, std::uint16_t height, CDynArray& rgb);
void SwapRedBlue(std::uint8_t* dst, const std::uint8_t* src, std::uint32_t count);

// The calling thread's scratch frame; its contents never survive a call.
CDynArray& WorkFrameBuffer();
