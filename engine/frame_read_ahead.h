#pragma once
// The frames of a video job's source, read up to `ahead` frames before their turn for
// a target that can use them early (an encoder with threads encodes them ahead). What
// reading a frame says is held until the frame's turn, so that every message comes
// where it would without reading ahead.
//
// Frames to read ahead are read by a thread of their own, or by the job's thread at
// each turn; without frames ahead, every frame is read on the job's thread at its turn.
// A reader leaves the job's thread to hand frames on, which pays where reading and
// converting a frame costs about a third of what encoding it does, or where the job's
// thread has much else to do for every frame: it would otherwise hold up every thread
// that encodes. The source is then read only by the reader until it ends with this
// object. Frames only copied in as stored (a 24-bit AVI's DIBs) cost a tenth of an
// encode, less than a reader costs the encoding threads whose processors it shares;
// where the source can read them on any thread, they are left to the threads that
// encode them (see LateFrame), and only the frames no thread has read by their turn
// are read then, on the job's thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "codec/frame_layout.h"
#include "codec/late_frame.h"

class CMovVideo;

// Where frames are read before their turn.
// kEncodingThreads needs a source that reads the frames on any thread
// (CMovVideo::ReadsFramesOnAnyThread).
enum class ReadAheadOn { kReaderThread, kJobThread, kEncodingThreads };

class FrameReadAhead {
public:
    // Frames are read in layout (see CMovVideo::GetFrameIn).
    FrameReadAhead(CMovVideo& source, std::uint32_t count, std::uint32_t ahead,
                   FrameLayout layout = FrameLayout::kRgb24,
                   ReadAheadOn on = ReadAheadOn::kReaderThread);
    ~FrameReadAhead();
    FrameReadAhead(const FrameReadAhead&) = delete;
    FrameReadAhead& operator=(const FrameReadAhead&) = delete;

    // Frame i's turn (frames come in order): shows what reading it said, reads the frames
    // after it, and tells whether it was read.
    bool Turn(std::uint32_t i);
    // Frame i, at its turn.
    const CDynArray& Frame(std::uint32_t i) const { return m_ring[i % m_ringSize]; }
    // The frames after frame i read so far, or left to the encoding threads, up to the
    // first that could not be read.
    std::span<const CDynArray* const> Next(std::uint32_t i);

private:
    // A frame of the ring. With kEncodingThreads the frames after the turn in hand are
    // read by whichever thread needs them first; ok and warnings are then the reader's
    // until the frame is read. A thread that encodes the frame reads it into a buffer of
    // its own (kReadElsewhere), and the ring's buffer is filled only if the frame is
    // read in later; what that second read says is not shown again.
    struct Read : LateFrame {
        bool ReadIn() const override;
        Where ReadFor(std::uint8_t* into, std::size_t bytes) const override;
        // Whether the frame can be read, reading it in only if no thread has read it.
        bool Readable() const;

        enum : int { kWaiting, kReading, kInPlace, kReadElsewhere };
        FrameReadAhead* owner = nullptr;
        std::uint32_t number = 0;
        mutable std::atomic<int> state{kInPlace};
        mutable bool ok = false;
        mutable std::vector<std::string> warnings; // held until the frame's turn

    private:
        // Reads the frame into `into`, holding what the read says in `said`.
        bool ReadFrom(std::uint8_t* into, std::vector<std::string>& said) const;
        // Waits while a thread reads the frame: the state then.
        int Settled() const;
    };
    void ReadFrame(std::uint32_t i, bool early);
    void ReaderLoop();
    // Frame i waits in the ring for a thread to read it.
    void LeaveToEncoders(std::uint32_t i);
    bool EncodersTurn(std::uint32_t i);

    CMovVideo& m_source;
    std::uint32_t m_count;
    FrameLayout m_layout;
    bool m_late = false; // frames are read by the encoding threads
    std::uint32_t m_frameBytes = 0;
    std::uint32_t m_read = 0;       // frames read so far
    bool m_failed = false;          // a frame could not be read: none after it is read
    std::unique_ptr<Read[]> m_ring; // frame i in i modulo the size
    std::size_t m_ringSize;
    std::uint32_t m_ahead = 0; // frames read before their turn
    std::vector<const CDynArray*> m_next;

    // The reader thread, when there is one: it reads a frame once the turn of the frame
    // it replaces in the ring has passed. m_read and m_failed are then shared.
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint32_t m_turn = 0; // the turn in hand
    bool m_stop = false;
};
