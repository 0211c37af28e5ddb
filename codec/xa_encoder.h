#pragma once
// Writer of XA ADPCM sector files: 16-bit PCM blocks in, raw 2336-byte sectors out
// (no file header). Each channel is resampled to the XA rate, cut into 28-sample
// units, coded and packed into 128-byte sound groups, 18 to a sector.
//
// Use: construct (this creates the file), test IsBad(), feed blocks with Encode,
// then Finish() (or let the destructor do it), which pads to a whole group and a
// whole sector and closes the file. IsBad() after Finish() tells whether the whole
// file reached the disk.
//
// With a second thread, a helper resamples and cuts the sound into groups of units
// while the calling thread runs the filter search, the quantiser and the writes;
// with a third, the filter search has a thread of its own; with a fourth, each
// channel of a stereo file has its own search thread; with a fifth, the quantiser
// has one too, and the calling thread only packs and writes. An Encode call copies
// its samples for the helper and returns once there is room for them, so that the
// threads go on from one call to the next; the groups not yet coded then are coded
// by later calls or by Finish. The file, the writes and the warnings are the same, on
// the calling thread and in the same order, whatever the thread count; a failed
// write may only show some calls later.
//
// The threads hand groups on every few microseconds, which pays only while each has a
// processor: on a machine whose processors are all taken every hand-off waits for a
// thread to be let back on one. So the threads of the machine's count start only once
// the calling thread has found that it gets the processor it asks for and that
// processors are idle (a count asked for starts at once), and they stay only while
// the machine keeps a processor idle (HelperStepAside) and while the calls take
// clearly less time for the groups they code than on the calling thread alone, their
// first window left out. Otherwise the calling thread takes in what they hold at the
// start of its next call, stops them and goes on alone, trying them again after a
// pause that grows each time.

#include "codec/helper_step_aside.h"
#include "codec/resampler.h"
#include "codec/xa_channel.h"
#include "codec/xa_format.h"
#include "codec/xa_handoff.h"
#include "platform/mmio.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class CDynArray;

// Bytes 0-3 of a sector (file, channel, submode, coding information), written twice.
using XaSubheader = std::array<std::uint8_t, kXaSubheaderBytes>;

class CXaEncoder {
public:
    // is37_8kHz selects 37.8 kHz output, else 18.9 kHz; channels 2 selects stereo,
    // any other count mono; inputRate is the PCM's sample rate. threads 1 keeps all
    // the work on the calling thread, 0 lets the machine decide; more than five are
    // used as five. openFlags open the file as MmioFile does: by default a new file
    // that takes its name at Finish.
    CXaEncoder(const std::string& path, bool is37_8kHz, std::uint16_t channels, double inputRate,
               unsigned threads = 0,
               std::uint32_t openFlags = MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    ~CXaEncoder();
    CXaEncoder(const CXaEncoder&) = delete;
    CXaEncoder& operator=(const CXaEncoder&) = delete;

    // Encodes bytes / 2 samples (stereo interleaved left, right). Returns 1, or 0
    // when the encoder has failed or is finished (nothing is then written).
    int Encode(const std::int16_t* pcm, std::uint32_t bytes);
    // The samples all the calls will bring, where the caller knows: near the end of
    // the sound the threads are not started, since starting them would cost more
    // than the little work left can gain.
    void ExpectSound(std::uint64_t values) { m_expectedValues = values; }
    // Pads and closes the file; true when every byte was written. Later calls only
    // repeat the answer.
    bool Finish();
    // The file could not be created, or a write failed or came up short.
    bool IsBad() const { return m_failed; }

    // Adapts one PCM block in place to the target's channel count: equal counts
    // stay, a mono target is refused (bytes becomes 0, result 0), anything else
    // writes every sample twice. Returns 1 on success.
    static int MonoToStereo(CDynArray* buffer, std::uint32_t* bytes, std::uint16_t from,
                            std::uint16_t to);

    static const XaSubheader& SubheaderFor(bool is37_8kHz, std::uint16_t channels);

    // The threads an encoder uses when asked for 0.
    static unsigned MachineThreads();
    // How many times the helper threads have been started so far.
    unsigned ThreadStarts() const { return m_threadStarts; }

private:
    static constexpr int kStereoUnitSamples = kXaUnitsPerGroup / 2 * kXaUnitSamples; // 112
    static constexpr int kMonoUnitSamples = kXaUnitsPerGroup * kXaUnitSamples;       // 224
    // Stereo: the left channel's four units, then the right's; mono: eight units.
    using GroupUnits = std::array<std::int16_t, kMonoUnitSamples>;
    static constexpr std::uint32_t kGroupSlots = 256;
    // A helper held up by a full ring goes on once the coder has freed this many.
    static constexpr std::uint32_t kRefillGroups = kGroupSlots / 4;
    // A channel's pre-filtered group behind its history, as the filter search reads it.
    using GroupInput = double[2 + kStereoUnitSamples];
    // Groups quantised in one run when their plans are ready: the quantiser's chain
    // then runs on from group to group without a break, and runs ahead of itself.
    static constexpr std::uint32_t kRunGroups = 128;
    // Groups handed on at a time: each hand-off waits for the stores before it to
    // reach the other cores, so one per group would hold the resampler up.
    static constexpr std::uint32_t kPublishGroups = 8;
    // Stopping and starting the threads costs more than a helper's nap: the pauses
    // before they are tried again are longer. The calls' time for their samples is
    // compared over windows of calls of kRateWindow; the threads must take at most
    // kThreadsMustTake of the calling thread's time alone.
    static constexpr HelperStepAside::Duration kRateWindow = std::chrono::milliseconds(4);
    static constexpr double kThreadsMustTake = 0.8;
    static constexpr HelperStepAside::Duration kFirstRestartPause = std::chrono::milliseconds(16);
    static constexpr HelperStepAside::Duration kLongestRestartPause =
        std::chrono::milliseconds(256);
    // Groups, some 15 ms of work on a processor of today: less than the threads' first
    // windows, in which they cost more than they gain.
    static constexpr double kLeastGroupsForThreads = 4096;
    using UnitCodes = std::uint16_t[kXaUnitSamples];

    // Values per resampling step when the rates allow long ones (even, so that a
    // step carries whole pairs; its outputs never outnumber its inputs).
    static constexpr std::uint32_t kWideValues = 512;

    bool IsStereo() const { return m_channels == 2; }
    int BlockLength() const;
    std::uint32_t StepValues(std::uint32_t block) const;
    void EncodeStereo(const std::int16_t* pcm, std::uint32_t values, std::uint32_t block);
    void EncodeMono(const std::int16_t* pcm, std::uint32_t values, std::uint32_t block);
    static void SplitStereo(const std::int16_t* pcm, std::uint32_t values, std::int16_t* left,
                            std::int16_t* right);
    void AddStereoSamples(const std::int16_t* left, const std::int16_t* right, std::uint32_t n);
    void AddMonoSamples(const std::int16_t* samples, std::uint32_t n);
    void AddSamples(const std::int16_t* const* channel, int channels, std::uint32_t n);
    // The first half of the work: resampling and cutting into groups of units, on
    // the helper when there is one.
    void Analyse(const std::int16_t* pcm, std::uint32_t values, std::uint32_t block);
    GroupUnits& GroupToFill();
    void GroupFilled();
    // Hands the groups made so far on, with extra added to the progress.
    void PublishGroups(std::uint64_t extra);
    // The second half, on the calling thread: filter search, quantiser, packing and
    // writes of the groups made so far: all, or all but the last, whose successor
    // the stereo quantiser would rather search beside it (unless a thread searches).
    void CodeGroups(std::uint32_t made, bool all);
    bool CodeNextGroup(std::uint32_t made, bool all); // false: none ready
    void CodeGroup(const GroupUnits& units, const GroupUnits* next);
    // The groups from first on that are searched (or quantised) and lie in the rings.
    std::uint32_t CodeSearched(std::uint32_t first, std::uint32_t made);
    std::uint32_t QuantizeRing(std::uint32_t first, std::uint32_t made); // some of them
    std::uint32_t PutQuantized(std::uint32_t first, std::uint32_t made);
    // With more threads the filter search (of both channels, or of one) and then the
    // quantiser have threads of their own, stages between the two halves that pass
    // the groups on in order; the calling thread then quantises (unless a stage
    // does), packs and writes.
    enum class StageWork { kSearch, kSearchLeft, kSearchRight, kQuantize };
    void StartStage(StageWork work);
    // done: the groups handed on before the stage started.
    void StageLoop(StageWork work, const XaHandoff<std::uint64_t>& in,
                   XaHandoff<std::uint64_t>& out, std::uint32_t done);
    std::uint32_t RunStage(StageWork work, std::uint32_t first, std::uint32_t made);
    // true: look at the input again; false: quantise the groups there are.
    bool AwaitLongRun(const XaHandoff<std::uint64_t>& in, std::uint32_t done) const;
    XaHandoff<std::uint64_t>& StageInput(int stage) {
        return stage == 0 ? m_progress : m_stageDone[stage - 1];
    }
    // channel -1: both.
    void SearchGroup(const GroupUnits& units, XaUnitPlan* plans, int channel = -1);
    // Quantises a group, then packs and writes it.
    void CodePlans(const XaUnitPlan* plans);
    void PutGroup(const XaUnitPlan* plans, const UnitCodes* codes);
    bool Stopped() const { return m_stop.load(std::memory_order_relaxed); }
    void Fail();
    // The pipeline: the helper's loop, and the calling thread's side of it.
    void HelperLoop();
    // Copies a call's samples for the helper, so that the call returns at once and the
    // helper goes on while the calling thread codes.
    void PostToHelper(const std::int16_t* pcm, std::uint32_t values, std::uint32_t block);
    void AwaitInputSlot();
    std::uint32_t JobsTaken() const;
    // Starts the helper threads where the calling thread alone has left the work, as
    // many as make threads in all (2 to m_threads).
    void StartThreads(unsigned threads);
    // Codes every group the helpers have made (at the end of a block).
    void Drain();
    void StopHelper();
    // Between two blocks: stops the threads when one of them is kept from a processor,
    // or starts them again once the calling thread runs freely and the pause is over.
    void ChooseThreads();
    // Less sound is left than pays for starting the threads.
    bool LittleLeft() const;
    // The threads are tried again after a pause `longer` times the last one.
    void PauseThreads(int longer);
    // A call of Encode took wall and coded groups.
    void Timed(HelperStepAside::Duration wall, std::uint32_t groups);
    // What the calling thread waits on: the last stage's progress before its own.
    XaHandoff<std::uint64_t>& ReadyForCoding() { return StageInput(m_stageCount); }

    // The filter search moves only the predictor, the quantiser only the error
    // feedback: each half has its own channel objects, which may be on two threads.
    std::array<CXaChannel, 2> m_planner; // left or mono, right
    alignas(64) std::array<CXaChannel, 2> m_coder;
    std::array<CResampler, 2> m_resampler; // left or mono, right
    MmioFile m_file;
    std::uint32_t m_groups = 0; // written
    std::uint16_t m_channels;
    double m_inputRate;
    bool m_is37_8kHz;
    const XaSubheader* m_subheader;
    std::uint16_t m_held = 0; // samples per channel in the group being filled

    // The filter search's decisions for the group being coded and the next one,
    // whose input (each channel's) the stereo quantiser searches as it goes.
    XaUnitPlan m_plans[2][kXaUnitsPerGroup];
    GroupInput m_nextInput[2];
    int m_current = 0;      // which of the two is the group being coded
    bool m_planned = false; // its plans were made beside the group before

    // The unit codes of the groups being built, and the sector they go into.
    UnitCodes m_codes[kXaUnitsPerGroup] = {};
    std::array<std::uint8_t, kXaSectorBytes> m_sector{};

    bool m_failed = false;
    bool m_finished = false;
    std::atomic<bool> m_stop{false};     // failed: the helper stops at the next group
    std::atomic<bool> m_draining{false}; // Finish waits: the quantiser takes short runs

    // Groups on their way from the first half to the second, in order.
    std::unique_ptr<GroupUnits[]> m_ring;
    // The samples on their way to the helper: a slot a call, or a part of one.
    static constexpr std::uint32_t kInputSlots = 16;
    static constexpr std::uint32_t kSlotValues = 4096;
    std::unique_ptr<std::int16_t[]> m_input;
    struct InputSlot {
        std::uint32_t values = 0;
        std::uint32_t block = 0;
    };
    std::array<InputSlot, kInputSlots> m_inputSlots{};
    bool m_inline = true;   // the first half runs on the calling thread
    unsigned m_threads = 1; // the most threads when the helpers run
    unsigned m_threadStarts = 0;
    // The calling thread's share of the processor and the machine's idle ones, and
    // when the helpers may start again.
    HelperStepAside m_callerCrowding;
    unsigned m_decisionsAtStop = 0;
    HelperStepAside::Duration m_restartPause{};
    std::chrono::steady_clock::time_point m_restartAt{};
    // The calls' time and groups coded since the last window, and the time per group
    // on the calling thread alone (0: not known yet).
    HelperStepAside::Duration m_windowWall{};
    std::uint64_t m_windowGroups = 0;
    double m_aloneTimePerGroup = 0;
    std::uint64_t m_expectedValues = 0; // 0: not known
    std::uint64_t m_valuesTaken = 0;
    bool m_threadsSlower = false;   // the last window with the threads took too long
    bool m_warmingUp = false;       // the threads' first window, not judged
    std::uint32_t m_jobsPosted = 0; // the calling thread's own counts
    std::uint32_t m_groupsCoded = 0;
    std::uint32_t m_groupsMade = 0;      // the first half's own count
    std::uint32_t m_freedSeen = 0;       // its last look at m_consumed
    std::uint32_t m_groupsPublished = 0; // its groups handed on
    XaHandoff<std::uint32_t> m_jobs;     // jobs posted (odd: quit)
    XaHandoff<std::uint64_t> m_progress; // jobs done << 32 | groups made
    XaHandoff<std::uint32_t> m_consumed; // groups coded
    std::thread m_helper;
    // The stages' plans and codes, a slot for each group slot, and each stage's
    // progress in the form of m_progress (whose top bit, set in the progress before
    // it, tells a stage to quit).
    std::unique_ptr<XaUnitPlan[]> m_planRing;
    std::unique_ptr<UnitCodes[]> m_codeRing;
    static constexpr int kMostStages = 3;
    std::array<XaHandoff<std::uint64_t>, kMostStages> m_stageDone;
    std::array<std::thread, kMostStages> m_stages;
    int m_stageCount = 0;
    bool m_quantizeStage = false; // the calling thread only packs and writes
};
