#pragma once
// Frames that a caller announces before their turn are encoded ahead, on threads of
// their own, each from the scale the frame before it is expected to end on. With the
// scale carried from frame to frame that scale rarely moves, so when a frame's turn
// comes its search has mostly been done already.
//
// Each thread encodes a run of consecutive frames, each from the scale the one before
// it has just ended on, so that only a run's first frame starts from a guess. A frame's
// final scale hardly depends on where its search starts, so a guess that turns out
// wrong mostly costs that one frame a search from its memo. Frames encoded side by
// side from one guess would all be searched again whenever the scale moves.
//
// A result is taken only when everything it came from still holds: the frame's number
// and pixels, its budget and fill ratio, the start scale it turns out to have, and the
// working tables and encoder settings. The reporter then hears the search's turns and
// texts in the order the search gave them, on the calling thread, as if the frame had
// been encoded there. Anything else is encoded anew by the caller, so the bytes never
// depend on what ran ahead.

#include "codec/frame_layout.h"
#include "codec/kova_encoder_settings.h"
#include "codec/kova_size_search.h"
#include "codec/kova_tables.h"
#include "codec/spin_wait.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

class CKovaEngine;
class LateFrame;

// Frames announced ahead for each thread of the pool: enough for runs long enough that
// their first frames are few.
inline constexpr unsigned kKovaFramesAheadPerThread = 8;

// A frame after the one about to be encoded: pixels of the codec's size in the layout
// given, and the budget it will be encoded within. The threads that encode ahead read
// the pixels where they are, so they must stay there, unchanged, until the frame's
// turn, until an announcement leaves the frame out, or until the codec ends or is set
// up again.
struct KovaUpcomingFrame {
    const std::uint8_t* image = nullptr;
    std::uint32_t budget = 0;
    FrameLayout layout = FrameLayout::kRgb24;
    // When set, the pixels are not there yet: the thread that encodes the frame reads
    // it into a buffer of its own, and a frame that cannot be read is not encoded ahead.
    const LateFrame* late = nullptr;
};

// One frame's encode as it will be when the frame's turn comes.
struct KovaEncodedAhead {
    const std::uint32_t* words = nullptr; // valid until the next call on the pool
    std::uint32_t bytes = 0;
    std::uint16_t scale = 0;
};

class KovaFramesAhead {
public:
    // threads: those that encode ahead, the caller's among them: it encodes queued
    // frames while it waits for one.
    KovaFramesAhead(unsigned threads, std::uint16_t width, std::uint16_t height,
                    std::uint8_t version);
    ~KovaFramesAhead();
    KovaFramesAhead(const KovaFramesAhead&) = delete;
    KovaFramesAhead& operator=(const KovaFramesAhead&) = delete;

    // How many frames after the current one are worth announcing.
    unsigned Depth() const { return static_cast<unsigned>(m_slots.size()); }
    // Searches stopped so far because what their frame was encoded from changed while
    // they ran.
    std::uint64_t SearchesStopped() const {
        return m_searchesStopped.load(std::memory_order_relaxed);
    }

    // Frame `current` is about to be encoded from startScale; next holds the frames
    // numbered current + 1 onward, and lastOnes says that no frame comes after them.
    // Frames already announced keep their work; frames before current are dropped.
    void Announce(std::uint64_t current, std::uint16_t startScale, double ratio,
                  std::span<const KovaUpcomingFrame> next, bool lastOnes = false);

    // The result for frame `number` if it was encoded ahead from exactly these inputs,
    // after its turns and texts have gone to the reporter; false when the caller must
    // encode it itself. Either way the frames after it are then expected to start from
    // the scale the frame ends on, which the caller gives with Encoded.
    bool Take(std::uint64_t number, FramePixels image, std::uint32_t budget, double ratio,
              std::uint16_t startScale, KovaSearchReporter& reporter, KovaEncodedAhead& result);
    // Frame `number` ended on scale: the frames after it are encoded ahead from it.
    void Encoded(std::uint64_t number, std::uint16_t scale);

    // Whether the current frame has every thread to itself: it starts a sequence and
    // nothing is announced after it. Otherwise the frames after a sequence's first are
    // encoded ahead from its start scale while the caller encodes it on its own thread,
    // and searched again from where it ends if that is elsewhere.
    bool Holding() const { return m_holding; }

private:
    struct Slot;
    // A thread's engine, and the buffer it reads the frames it encodes into.
    struct Encoder;
    enum class State { kFree, kQueued, kRunning, kDone };

    void Loop(Encoder& encoder);
    // Starts the helper's thread, which encodes with its encoder, once the one it had
    // before, if any, has ended.
    void StartHelper(Encoder& helper);
    // Encodes the slot, which is queued, with the lock released meanwhile; false for
    // none.
    bool RunOne(Encoder& encoder, std::unique_lock<std::mutex>& lock, Slot* slot);
    // Searches the slot's frame with the lock released: its bytes, 0 for none (also for
    // a search that stopped because the slot was superseded).
    std::uint32_t Search(Encoder& encoder, Slot& slot, std::uint32_t budget, double ratio,
                         std::uint16_t start, std::uint64_t frameKey, std::uint16_t& used);
    Slot* EarliestQueued();
    // The frame a thread that has just encoded frame `last` (kNoFrame: none) encodes
    // next: the one after it, else the earliest whose start is known, else one that
    // starts a run in the middle of the longest stretch of queued frames; null for none.
    Slot* Pick(std::uint64_t last);
    // The scale a run that begins at frame `number` starts from: where the latest frame
    // before it that is done ended, or where the latest one under way started; else
    // where the last frame taken ended.
    std::uint16_t GuessedStart(std::uint64_t number);
    Slot* Find(std::uint64_t number);
    // The frame after `number` is to start from scale: it is encoded again if it did not.
    void StartNextFrom(std::uint64_t number, std::uint16_t scale);
    // Waits until no thread encodes a frame that is no longer announced.
    void WaitForDroppedEncodes(std::unique_lock<std::mutex>& lock);
    // The scale a frame newly announced is expected to start from.
    std::uint16_t ExpectedStart(std::uint64_t number, std::uint16_t startScale);
    // Queues the slot again, or has it queued again when its running encode ends.
    void Requeue(Slot& slot);
    // Marks the slot queued and wakes a sleeping thread for it; the lock is held.
    void Queue(Slot& slot);
    void Drop(Slot& slot);

    std::vector<std::unique_ptr<Slot>> m_slots;
    // The slot of each frame number announced, at number modulo the size: a power of
    // two more than twice the slots, so that no two announced frames share a place.
    std::vector<Slot*> m_byNumber;
    std::uint32_t m_width = 0, m_height = 0; // of every frame
    // Announce's new frames and their free slots, kept to spare an allocation.
    std::vector<std::pair<Slot*, std::size_t>> m_fresh;
    std::vector<Slot*> m_free;
    // The tables and settings of the last announcement: every slot still in use was
    // announced with them.
    KovaWorkingTables m_announcedTables{};
    KovaEncoderSettings m_announcedSettings{};
    std::vector<std::unique_ptr<Encoder>> m_helpers; // each with a thread of its own
    std::unique_ptr<Encoder> m_caller;
    std::mutex m_mutex;
    std::condition_variable m_work;     // a slot was queued, or the pool is stopping
    std::condition_variable m_done;     // the slot the caller waits for is done
    std::condition_variable m_stopping; // wakes threads that stepped aside
    // Encodes ended so far, watched by a caller that waits a moment without sleeping.
    std::atomic<std::uint32_t> m_ended{0};
    // Slots queued so far, watched by threads that wait a moment before they sleep.
    std::atomic<std::uint32_t> m_queued{0};
    // Each woken thread costs the system a wake-up, and threads woken together pile
    // onto one processor: only as many are woken as there are slots to encode, and the
    // caller only when its own slot is done.
    unsigned m_sleepers = 0;                // threads waiting on m_work
    const Slot* m_callerWaitsFor = nullptr; // the slot the caller sleeps on, if any
    bool m_callerWaitsForDrops = false;     // the caller sleeps until dropped encodes end
    SpinWait m_callerSpin;
    std::atomic<bool> m_stop{false};
    // The scale the last frame ended on, and whether the frame after it started there.
    std::uint16_t m_lastScale = 0;
    bool m_carrying = true;
    bool m_announced = false; // a frame has been announced as current
    bool m_holding = false;   // the last one started a sequence with no frame after it
    // No frame comes after those announced: a helper that finds nothing to encode ends,
    // rather than sleep until the pool ends and then have to be woken to end.
    bool m_lastOnes = false;
    std::uint64_t m_current = 0; // the last one

    std::uint64_t m_frameKeys = 0; // names given to the frames of slots so far
    std::atomic<std::uint64_t> m_searchesStopped{0};
};
