#include "codec/kova_frames_ahead.h"

#include "codec/dyn_array.h"
#include "codec/helper_step_aside.h"
#include "codec/kova_bitstream.h"
#include "codec/kova_codec.h"
#include "codec/kova_encoder_settings.h"
#include "codec/kova_engine.h"
#include "codec/kova_tables.h"
#include "codec/kova_try_memo.h"
#include "codec/late_frame.h"
#include "codec/words_for_overwrite.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

namespace {

// The most memory the engines and frames of a pool take.
constexpr std::uint64_t kMaxPoolBytes = 256ull << 20;

constexpr std::uint64_t kNoFrame = ~std::uint64_t{0};

bool SameSettings(const KovaEncoderSettings& a, const KovaEncoderSettings& b) {
    return a.forwardDct == b.forwardDct && a.quantShift == b.quantShift &&
           a.quantRound == b.quantRound && a.escapeCode == b.escapeCode &&
           a.escapeBits == b.escapeBits;
}

// What a search told its reporter, kept for the frame's turn. The search stops once
// the slot's flag says it is superseded.
class RecordingReporter : public KovaSearchReporter {
public:
    explicit RecordingReporter(const std::atomic<bool>& superseded) : m_superseded(superseded) {
        m_events.reserve(16);
    }
    void TryCoded() override { m_events.push_back({}); }
    void FrameDoesNotFit(const KovaDoesNotFit& frame) override {
        m_events.push_back({true, frame});
    }
    bool KeepSearching() override {
        m_stopped = m_superseded.load(std::memory_order_relaxed);
        return !m_stopped;
    }

    // Whether the search since the last Clear was stopped.
    bool Stopped() const { return m_stopped; }
    void Clear() {
        m_events.clear();
        m_stopped = false;
    }
    void ReplayTo(KovaSearchReporter& reporter) const {
        for (const Event& e : m_events) {
            if (e.doesNotFit)
                reporter.FrameDoesNotFit(e.frame);
            else
                reporter.TryCoded();
        }
    }

private:
    struct Event {
        bool doesNotFit = false;
        KovaDoesNotFit frame;
    };
    const std::atomic<bool>& m_superseded;
    bool m_stopped = false;
    std::vector<Event> m_events;
};

} // namespace

struct KovaFramesAhead::Encoder {
    std::unique_ptr<CKovaEngine> engine;
    // On a cache-line boundary, as the kernel copies into such buffers fastest; not
    // zeroed, since only what a read has filled is encoded.
    CDynArray pixels;
    std::uint64_t pixelsKey = 0; // the frame they hold, by its key; 0 for none
    // A helper's own thread, and whether it has ended since the last frames were
    // announced (under the pool's lock).
    std::thread thread;
    bool ended = false;

    // Where the pixels of frame `key`, announced at `announced`, are for this encoder:
    // a late frame is read into its own buffer unless it is in place, or there already
    // from an earlier search. Null when it cannot be read.
    const std::uint8_t* PixelsOf(const LateFrame* late, const std::uint8_t* announced,
                                 std::size_t bytes, std::uint64_t key) {
        if (!late)
            return announced;
        if (pixelsKey == key)
            return pixels.Data();
        pixelsKey = 0;
        switch (late->ReadFor(pixels.Data(), bytes)) {
        case LateFrame::Where::kInPlace:
            return announced;
        case LateFrame::Where::kInto:
            pixelsKey = key;
            return pixels.Data();
        case LateFrame::Where::kNowhere:
            break;
        }
        return nullptr;
    }
};

struct KovaFramesAhead::Slot {
    State state = State::kFree;
    bool restart = false; // what it encodes from changed while the encode ran
    bool dropped = false; // of no further use; freed when its encode ends
    // Either of the two above, for the running encode to read without the lock: its
    // search stops after the try it is coding.
    std::atomic<bool> superseded{false};
    std::uint64_t number = 0;
    // Where the caller keeps the frame: it is encoded from there, not copied, since
    // copying it would cost a tenth of its encode.
    FramePixels announced;
    const LateFrame* late = nullptr; // reads the pixels in first
    std::uint32_t budget = 0;
    double ratio = 0;
    std::uint16_t startScale = 0;
    // What the encode read besides its inputs, as it was when the frame was announced.
    KovaWorkingTables tables{};
    KovaEncoderSettings settings{};
    // The pixels' name for the engines, new for each frame the slot is given.
    std::uint64_t frameKey = 0;
    RecordingReporter reporter{superseded};
    // What the frame's searches learnt of its tries: a frame whose start scale changes
    // is mostly searched again from these alone, and otherwise encoded again without
    // coding the tries it knows.
    KovaTryMemo memo;
    bool searched = false;        // the memo is of this frame
    std::uint32_t memoBudget = 0; // and of this budget
    WordsForOverwrite words;      // the encoded frame, copied from the thread's engine
    std::uint32_t bytes = 0;
    std::uint16_t usedScale = 0;
};

KovaFramesAhead::KovaFramesAhead(unsigned threads, std::uint16_t width, std::uint16_t height,
                                 std::uint8_t version) {
    m_width = width;
    m_height = height;
    // Large frames get fewer threads, so that the pool stays within kMaxPoolBytes; a
    // pool of one thread would gain nothing.
    const std::uint64_t macroblocks =
        std::uint64_t{KovaMacroblocksAlong(width)} * KovaMacroblocksAlong(height);
    // Of the frame's layouts, rows padded take the most.
    const std::uint64_t frameBytes = FrameBytes(FrameLayout::kDib24, width, height);
    const std::uint64_t perThread =
        macroblocks * (kKovaBufferBytesPerMacroblock * 2 +
                       kKovaFramesAheadPerThread * 2 * kKovaSlotBytesPerMacroblock) +
        frameBytes;
    threads = static_cast<unsigned>(
        std::min<std::uint64_t>(threads, kMaxPoolBytes / std::max<std::uint64_t>(perThread, 1)));
    if (threads < 2)
        return;
    // Each thread besides the caller encodes with an engine of its own, whose buffers
    // stay in its cache; the caller, which encodes too while it waits for a frame, has
    // one more. So the pool takes no more processors than it has threads.
    std::vector<std::unique_ptr<Encoder>> encoders;
    for (unsigned i = 0; i < threads; ++i) {
        auto encoder = std::make_unique<Encoder>();
        encoder->engine =
            std::make_unique<CKovaEngine>(kKovaInputRgb24, width, height, version, false);
        encoder->engine->SetThreads(1);
        if (!encoder->engine->Init(kKovaInputRgb24, width, height, version))
            return; // Depth 0: everything is encoded by the caller
        if (frameBytes > UINT32_MAX ||
            !encoder->pixels.GrowForOverwrite(static_cast<std::uint32_t>(frameBytes)))
            return;
        encoders.push_back(std::move(encoder));
    }
    // Frames ahead for each thread, so that the threads still have frames to encode
    // while the caller takes one. A result fits one slot of the engine's buffer; its
    // words and the memo's are read only as far as they were written, so they are not
    // zeroed here, on the caller's thread, but first touched by the thread that writes.
    const std::size_t words = macroblocks * kKovaSlotBytesPerMacroblock / 4;
    for (unsigned i = 0; i < kKovaFramesAheadPerThread * threads; ++i) {
        auto slot = std::make_unique<Slot>();
        slot->words.resize(words);
        slot->memo.Reserve(static_cast<std::uint32_t>(words));
        m_slots.push_back(std::move(slot));
    }
    m_fresh.reserve(m_slots.size());
    m_free.reserve(m_slots.size());
    std::size_t places = 1;
    while (places <= 2 * m_slots.size() + 2)
        places *= 2;
    m_byNumber.assign(places, nullptr);
    m_caller = std::move(encoders.back());
    encoders.pop_back();
    m_helpers = std::move(encoders);
    for (auto& helper : m_helpers)
        StartHelper(*helper);
}

void KovaFramesAhead::StartHelper(Encoder& helper) {
    // A thread that ended has left the pool's lock for good; only its end is waited for.
    if (helper.thread.joinable())
        helper.thread.join();
    helper.ended = false;
    try {
        helper.thread = std::thread([this, &helper] { Loop(helper); });
    } catch (const std::system_error&) {
        // No thread to be had: the others and the caller encode its share.
        helper.ended = true;
    }
}

KovaFramesAhead::~KovaFramesAhead() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_all();
    m_stopping.notify_all();
    for (auto& helper : m_helpers)
        if (helper->thread.joinable())
            helper->thread.join();
}

KovaFramesAhead::Slot* KovaFramesAhead::Find(std::uint64_t number) {
    if (m_byNumber.empty())
        return nullptr;
    Slot* s = m_byNumber[number & (m_byNumber.size() - 1)];
    return s && s->state != State::kFree && !s->dropped && s->number == number ? s : nullptr;
}

void KovaFramesAhead::Requeue(Slot& slot) {
    if (slot.state == State::kRunning) {
        slot.restart = true;
        slot.superseded.store(true, std::memory_order_relaxed);
    } else if (slot.state == State::kDone) {
        Queue(slot);
    }
}

void KovaFramesAhead::Queue(Slot& slot) {
    slot.state = State::kQueued;
    m_queued.fetch_add(1, std::memory_order_release);
    if (m_sleepers > 0)
        m_work.notify_one();
}

void KovaFramesAhead::Drop(Slot& slot) {
    if (slot.state == State::kRunning) {
        slot.dropped = true; // freed when its encode ends
        slot.superseded.store(true, std::memory_order_relaxed);
    } else {
        slot.state = State::kFree;
    }
}

void KovaFramesAhead::Announce(std::uint64_t current, std::uint16_t startScale, double ratio,
                               std::span<const KovaUpcomingFrame> next, bool lastOnes) {
    const KovaWorkingTables& tables = KovaWorking();
    const KovaEncoderSettings& settings = KovaCurrentEncoderSettings();
    std::vector<std::pair<Slot*, std::size_t>>& fresh = m_fresh; // slot, index in next
    fresh.clear();
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Work on frames not announced now (past, beyond the announced ones, or of a
        // sequence that has started again), or from tables that have changed since, is
        // dropped.
        const bool restarted = m_announced && current < m_current;
        const bool starts = restarted || !m_announced;
        // A first frame with no frame announced after it has nothing to share the
        // threads with, and is split among them; otherwise the frames after it are
        // queued at once, expected to start where the first one starts.
        m_holding = starts && next.empty();
        // Every slot in use was announced with the last announcement's tables, so they
        // are compared slot by slot only when those have changed.
        const bool sameTables = m_announced &&
                                std::memcmp(&m_announcedTables, &tables, sizeof tables) == 0 &&
                                SameSettings(m_announcedSettings, settings);
        m_announced = true;
        m_current = current;
        m_announcedTables = tables;
        m_announcedSettings = settings;
        for (auto& s : m_slots) {
            if (s->state != State::kFree && !s->dropped &&
                (restarted || s->number < current || s->number > current + next.size() ||
                 s->ratio != ratio ||
                 (!sameTables && (std::memcmp(&s->tables, &tables, sizeof tables) != 0 ||
                                  !SameSettings(s->settings, settings)))))
                Drop(*s);
        }
        // A frame left out may go from the caller's memory once this returns.
        WaitForDroppedEncodes(lock);
        // The caller either carries the scale, and then each frame is expected to start
        // where the one before it is expected to end, or starts every frame afresh. A
        // sequence's first frame is taken to carry it: mostly it does.
        m_carrying = starts || startScale == m_lastScale;
        if (Slot* own = Find(current); own && own->startScale != startScale) {
            own->startScale = startScale;
            Requeue(*own);
        }
        m_free.clear();
        for (auto it = m_slots.rbegin(); it != m_slots.rend(); ++it)
            if ((*it)->state == State::kFree)
                m_free.push_back(it->get());
        for (std::size_t i = 0; i < next.size(); ++i) {
            Slot* known = Find(current + 1 + i);
            if (!known) {
                if (!m_free.empty() && next[i].image) {
                    fresh.emplace_back(m_free.back(), i);
                    m_free.pop_back();
                }
                continue;
            }
            const std::uint16_t start = m_carrying ? known->startScale : startScale;
            if (known->budget != next[i].budget || known->startScale != start) {
                known->budget = next[i].budget;
                known->startScale = start;
                Requeue(*known);
            }
        }
    }
    // The threads copy the frames as they start on them.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [slot, i] : fresh) {
        Slot& s = *slot;
        s.number = current + 1 + i;
        m_byNumber[s.number & (m_byNumber.size() - 1)] = &s;
        s.announced = {next[i].image, next[i].layout};
        s.late = next[i].late;
        s.budget = next[i].budget;
        s.ratio = ratio;
        s.startScale = m_carrying ? ExpectedStart(s.number, startScale) : startScale;
        s.tables = tables;
        s.settings = settings;
        s.frameKey = ++m_frameKeys;
        s.restart = false;
        s.dropped = false;
        s.searched = false;
        Queue(s);
    }
    m_lastOnes = lastOnes;
    // Helpers that are idle end now, while the caller still takes the last frames.
    if (lastOnes && m_sleepers > 0)
        m_work.notify_all();
    // New frames after the helpers ended: a sequence that starts again.
    if (!fresh.empty())
        for (auto& helper : m_helpers)
            if (helper->ended)
                StartHelper(*helper);
}

void KovaFramesAhead::WaitForDroppedEncodes(std::unique_lock<std::mutex>& lock) {
    auto reading = [this] {
        return std::any_of(m_slots.begin(), m_slots.end(),
                           [](const auto& s) { return s->dropped; });
    };
    while (reading()) {
        m_callerWaitsForDrops = true;
        m_done.wait(lock);
        m_callerWaitsForDrops = false;
    }
}

KovaFramesAhead::Slot* KovaFramesAhead::EarliestQueued() {
    Slot* slot = nullptr;
    for (auto& s : m_slots)
        if (s->state == State::kQueued && (!slot || s->number < slot->number))
            slot = s.get();
    return slot;
}

KovaFramesAhead::Slot* KovaFramesAhead::Pick(std::uint64_t last) {
    if (last != kNoFrame)
        if (Slot* next = Find(last + 1); next && next->state == State::kQueued)
            return next;
    // Every frame announced lies after the current one, within as many as there are
    // slots.
    std::uint64_t stretch = 0, stretchLength = 0, longest = 0, longestLength = 0;
    for (std::uint64_t n = m_current; n <= m_current + m_slots.size(); ++n) {
        Slot* s = Find(n);
        if (!s || s->state != State::kQueued) {
            stretchLength = 0;
            continue;
        }
        if (stretchLength == 0) {
            // The frame before it is done, or was the caller's: its start is as known
            // as it can be.
            const Slot* before = n > 0 ? Find(n - 1) : nullptr;
            if (!before || before->state == State::kDone)
                return s;
            stretch = n;
        }
        if (++stretchLength > longestLength) {
            longest = stretch;
            longestLength = stretchLength;
        }
    }
    if (longestLength == 0)
        return nullptr;
    Slot* start = Find(longest + longestLength / 2);
    if (m_carrying)
        start->startScale = GuessedStart(start->number);
    return start;
}

std::uint16_t KovaFramesAhead::GuessedStart(std::uint64_t number) {
    for (std::uint64_t n = number; n-- > m_current;) {
        const Slot* s = Find(n);
        if (!s)
            break;
        if (s->state == State::kDone)
            return s->usedScale;
        if (s->state == State::kRunning)
            return s->startScale;
    }
    return m_lastScale;
}

bool KovaFramesAhead::RunOne(Encoder& encoder, std::unique_lock<std::mutex>& lock, Slot* slot) {
    if (!slot)
        return false;
    slot->state = State::kRunning;
    std::uint16_t used = 0;
    std::uint32_t bytes = 0;
    for (;;) {
        slot->restart = false;
        slot->superseded.store(false, std::memory_order_relaxed);
        const std::uint32_t budget = slot->budget;
        const double ratio = slot->ratio;
        const std::uint16_t start = slot->startScale;
        const std::uint64_t frameKey = slot->frameKey;
        lock.unlock();
        bytes = Search(encoder, *slot, budget, ratio, start, frameKey, used);
        lock.lock();
        if (slot->reporter.Stopped())
            m_searchesStopped.fetch_add(1, std::memory_order_relaxed);
        // Searched again at once from the new start, on this engine, whose blocks are
        // still the frame's, unless an earlier frame waits: that is needed first.
        const Slot* earlier = EarliestQueued();
        if (!slot->restart || slot->dropped || (earlier && earlier->number < slot->number))
            break;
    }
    slot->bytes = bytes;
    slot->usedScale = used;
    if (slot->dropped) {
        slot->state = State::kFree;
        slot->dropped = false;
        if (m_callerWaitsForDrops)
            m_done.notify_all();
    } else if (slot->restart) {
        slot->restart = false;
        Queue(*slot);
    } else {
        slot->state = State::kDone;
        if (m_carrying)
            StartNextFrom(slot->number, used);
    }
    m_ended.fetch_add(1, std::memory_order_release);
    if (m_callerWaitsFor == slot)
        m_done.notify_all();
    return true;
}

std::uint32_t KovaFramesAhead::Search(Encoder& encoder, Slot& slot, std::uint32_t budget,
                                      double ratio, std::uint16_t start, std::uint64_t frameKey,
                                      std::uint16_t& used) {
    if (!slot.searched || slot.memoBudget != budget)
        slot.memo.Clear();
    slot.memoBudget = budget;
    used = start;
    slot.reporter.Clear();
    std::uint32_t bytes = slot.searched ? KovaFitFromMemo(slot.memo, slot.words.data(), budget,
                                                          ratio, start, &used, slot.reporter)
                                        : 0;
    // A frame not read yet is read by the thread about to encode it, into its own
    // buffer: the frame is then in this thread's cache, and no buffer passes between
    // threads.
    const bool encode = bytes == 0 && !slot.superseded.load(std::memory_order_relaxed);
    const FramePixels from{
        encode ? encoder.PixelsOf(slot.late, slot.announced.data,
                                  FrameBytes(slot.announced.layout, m_width, m_height), frameKey)
               : nullptr,
        slot.announced.layout};
    if (from.data) {
        CKovaEngine& engine = *encoder.engine;
        slot.reporter.Clear();
        std::uint32_t* words = nullptr;
        // From the tables as they were when the frame was announced, which only the
        // caller changes, and only while no thread encodes from them.
        engine.UseWorkingTables(&slot.tables);
        engine.UseTryMemo(&slot.memo);
        bytes =
            engine.EncodeFrame(from, &words, budget, ratio, start, &used, slot.reporter, frameKey);
        engine.UseTryMemo(nullptr);
        if (bytes > slot.words.size() * 4 || !words)
            bytes = 0; // cannot happen with engines of one size; then the caller encodes it
        else
            std::memcpy(slot.words.data(), words, bytes);
    }
    // What an encode cut short learnt is kept in the memo too.
    slot.searched = true;
    return bytes;
}

void KovaFramesAhead::Loop(Encoder& encoder) {
    SpinWait spin;
    HelperStepAside crowding;
    std::unique_lock<std::mutex> lock(m_mutex);
    std::uint64_t last = kNoFrame; // the frame this thread encoded last
    while (!m_stop) {
        crowding.Started();
        Slot* slot = Pick(last);
        last = slot ? slot->number : kNoFrame;
        if (RunOne(encoder, lock, slot)) {
            crowding.Ended();
            // Frames left meanwhile are the caller's, which encodes queued frames while
            // it waits.
            crowding.StepAside(m_stopping, lock, [this] { return m_stop.load(); });
            continue;
        }
        // With nothing left to announce, a helper with nothing to encode ends at once:
        // the caller encodes what is queued later.
        if (m_lastOnes)
            break;
        // The caller mostly announces the next frame a moment later.
        const std::uint32_t seen = m_queued.load(std::memory_order_acquire);
        lock.unlock();
        spin.Spin([&] {
            return m_queued.load(std::memory_order_acquire) != seen ||
                   m_stop.load(std::memory_order_relaxed);
        });
        lock.lock();
        if (m_stop || m_queued.load(std::memory_order_relaxed) != seen)
            continue;
        if (m_lastOnes)
            break;
        ++m_sleepers;
        m_work.wait(lock);
        --m_sleepers;
    }
    encoder.ended = true;
}

bool KovaFramesAhead::Take(std::uint64_t number, FramePixels image, std::uint32_t budget,
                           double ratio, std::uint16_t startScale, KovaSearchReporter& reporter,
                           KovaEncodedAhead& result) {
    Slot* slot = nullptr;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        slot = Find(number);
        if (!slot)
            return false;
        if (slot->ratio != ratio) {
            // The frame may go from the caller's memory once its turn has passed.
            Drop(*slot);
            WaitForDroppedEncodes(lock);
            return false;
        }
        // Searched again from the scale it does start from: mostly from what its
        // earlier searches learnt.
        if (slot->startScale != startScale || slot->budget != budget) {
            slot->startScale = startScale;
            slot->budget = budget;
            Requeue(*slot);
        }
        // Only the caller changes what a slot is for, so the slot stays this frame's,
        // and once done it is the caller's. Meanwhile the caller encodes what is queued,
        // its own frame first; with nothing left it waits a moment, then sleeps.
        while (slot->state != State::kDone) {
            if (RunOne(*m_caller, lock, slot->state == State::kQueued ? slot : Pick(kNoFrame)))
                continue;
            const std::uint32_t seen = m_ended.load(std::memory_order_acquire);
            lock.unlock();
            const bool ended =
                m_callerSpin.Spin([&] { return m_ended.load(std::memory_order_acquire) != seen; });
            lock.lock();
            if (ended)
                continue;
            m_callerWaitsFor = slot;
            m_done.wait(lock, [&] {
                return slot->state == State::kDone ||
                       m_ended.load(std::memory_order_relaxed) != seen;
            });
            m_callerWaitsFor = nullptr;
        }
        slot->state = State::kFree;
    }
    // The frame the caller announced is unchanged until its turn; another buffer is
    // compared with it.
    const bool usable = slot->bytes != 0 && image.layout == slot->announced.layout &&
                        (image.data == slot->announced.data ||
                         ((!slot->late || slot->late->ReadIn()) &&
                          std::memcmp(slot->announced.data, image.data,
                                      FrameBytes(image.layout, m_width, m_height)) == 0)) &&
                        std::memcmp(&slot->tables, &KovaWorking(), sizeof slot->tables) == 0 &&
                        SameSettings(slot->settings, KovaCurrentEncoderSettings());
    if (!usable)
        return false;
    slot->reporter.ReplayTo(reporter);
    result = {slot->words.data(), slot->bytes, slot->usedScale};
    return true;
}

void KovaFramesAhead::Encoded(std::uint64_t number, std::uint16_t scale) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastScale = scale;
    if (m_carrying)
        StartNextFrom(number, scale);
}

void KovaFramesAhead::StartNextFrom(std::uint64_t number, std::uint16_t scale) {
    // Only the next frame: the frames after it start from where it ends, which mostly
    // does not depend on where it starts.
    Slot* next = Find(number + 1);
    if (!next || next->startScale == scale)
        return;
    next->startScale = scale;
    Requeue(*next);
}

std::uint16_t KovaFramesAhead::ExpectedStart(std::uint64_t number, std::uint16_t startScale) {
    // Where the frame before is expected to end: its result where it has one, else
    // where it starts; the current frame starts from the caller's scale.
    if (const Slot* before = Find(number - 1))
        return before->state == State::kDone ? before->usedScale : before->startScale;
    return number == m_current + 1 ? startScale : m_lastScale;
}
