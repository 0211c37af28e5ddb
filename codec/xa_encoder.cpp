#include "codec/xa_encoder.h"

#include "codec/encoder_threads.h"

#include "codec/dyn_array.h"
#include "codec/xa_filter_search.h"
#include "codec/xa_handoff.h"
#include "codec/xa_pair_quantizer.h"
#include "platform/warning.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {
constexpr std::uint8_t kFileNumber = 0x01;
constexpr std::uint8_t kChannelNumber = 0x01;
constexpr std::uint8_t kSubmodeAudio = 0x64; // real-time, form 2, audio
constexpr std::uint8_t kCodingStereo = 0x01;
constexpr std::uint8_t kCoding18_9kHz = 0x04;

constexpr XaSubheader MakeSubheader(std::uint8_t coding) {
    return {kFileNumber, kChannelNumber, kSubmodeAudio, coding,
            kFileNumber, kChannelNumber, kSubmodeAudio, coding};
}
constexpr XaSubheader kSubheader37Stereo = MakeSubheader(kCodingStereo);
constexpr XaSubheader kSubheader37Mono = MakeSubheader(0);
constexpr XaSubheader kSubheader18Stereo = MakeSubheader(kCoding18_9kHz | kCodingStereo);
constexpr XaSubheader kSubheader18Mono = MakeSubheader(kCoding18_9kHz);

constexpr std::int16_t kSilence[kXaUnitsPerGroup * kXaUnitSamples] = {};

// A unit's parameter byte: filter number in the high nibble, range in the low.
std::uint8_t UnitParameter(std::int16_t filter, std::int16_t range) {
    return static_cast<std::uint8_t>((filter << 4) | (range & 0x0F));
}

// Asks for what another thread has just written while this thread codes a group:
// read only when the quantiser's chain reaches it, it would hold the chain up.
void Prefetch(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    for (std::size_t line = 0; line < size; line += 64)
        __builtin_prefetch(bytes + line);
}
template <class T> void Prefetch(const T& data) {
    Prefetch(&data, sizeof(T));
}

// The encoder's own boxes, which never go to the script log and have no owner window.
void ShowXaWarning(const char* text) {
    Ui().MessageBox(nullptr, text, "Warning", MB_ICONEXCLAMATION);
}
} // namespace

const XaSubheader& CXaEncoder::SubheaderFor(bool is37_8kHz, std::uint16_t channels) {
    if (is37_8kHz)
        return channels == 2 ? kSubheader37Stereo : kSubheader37Mono;
    return channels == 2 ? kSubheader18Stereo : kSubheader18Mono;
}

unsigned CXaEncoder::MachineThreads() {
    // A fourth and fifth thread split work that the third already keeps up with: they
    // add hand-offs and gain little.
    return EncoderThreads(3);
}

CXaEncoder::CXaEncoder(const std::string& path, bool is37_8kHz, std::uint16_t channels,
                       double inputRate, unsigned threads, std::uint32_t openFlags)
    : m_resampler{CResampler(inputRate, is37_8kHz ? kXaRate37_8kHz : kXaRate18_9kHz),
                  CResampler(inputRate, is37_8kHz ? kXaRate37_8kHz : kXaRate18_9kHz)},
      m_file(path, openFlags), m_channels(channels), m_inputRate(inputRate), m_is37_8kHz(is37_8kHz),
      m_subheader(&SubheaderFor(is37_8kHz, channels)) {
    m_failed = !m_file.IsOpen();
    // Written before it is read: left unfilled, its pages are touched only as it is used.
    m_ring = std::make_unique_for_overwrite<GroupUnits[]>(kGroupSlots);
    const bool asked = threads != 0;
    if (!asked)
        threads = MachineThreads();
    if (threads < 2 || m_failed)
        return;
    m_threads = threads;
    // A count asked for starts at once; otherwise the first calls run on the calling
    // thread until it knows how freely it runs.
    m_restartAt = std::chrono::steady_clock::now();
    if (asked)
        StartThreads(threads);
}

void CXaEncoder::StartThreads(unsigned threads) {
    // The counts go on from where the calling thread left them: every group made is
    // coded, and no thread has taken a job.
    m_jobs.Reset(0);
    m_jobsPosted = 0;
    m_progress.Reset(m_groupsMade);
    for (XaHandoff<std::uint64_t>& done : m_stageDone)
        done.Reset(m_groupsMade);
    m_groupsPublished = m_groupsMade;
    m_freedSeen = m_groupsCoded;
    m_draining.store(false, std::memory_order_relaxed);
    m_quantizeStage = false;
    m_threadsSlower = false;
    m_warmingUp = true;
    m_windowWall = {};
    m_windowGroups = 0;
    ++m_threadStarts;
    try {
        // What only the threads use is made when they first start, which on a busy
        // machine may be never.
        if (!m_input)
            m_input = std::make_unique_for_overwrite<std::int16_t[]>(kInputSlots * kSlotValues);
        if (threads >= 3 && !m_planRing) {
            m_planRing = std::make_unique<XaUnitPlan[]>(kGroupSlots * kXaUnitsPerGroup);
            m_codeRing =
                std::make_unique_for_overwrite<UnitCodes[]>(kGroupSlots * kXaUnitsPerGroup);
        }
        if (threads >= 3) {
            // The search of a unit needs only the input, so the channels' searches
            // can follow one another on two threads.
            const bool split = threads >= 4 && IsStereo();
            if (split) {
                StartStage(StageWork::kSearchLeft);
                StartStage(StageWork::kSearchRight);
            } else {
                StartStage(StageWork::kSearch);
            }
            if (threads >= (split ? 5u : 4u)) {
                StartStage(StageWork::kQuantize);
                m_quantizeStage = true;
            }
        }
        m_helper = std::thread(&CXaEncoder::HelperLoop, this);
        m_inline = false;
    } catch (const std::system_error&) {
        StopHelper(); // too few threads to be had: all on the calling thread
        m_threads = 1;
    } catch (const std::bad_alloc&) {
        StopHelper();
        m_threads = 1;
    }
}

void CXaEncoder::ChooseThreads() {
    using Clock = std::chrono::steady_clock;
    if (!m_inline) {
        if (!m_callerCrowding.Crowded() && !m_threadsSlower)
            return;
        Drain();
        StopHelper();
        // Threads that only took longer, on a machine that let them run, are likely to
        // take longer again: they wait longer to be tried again.
        PauseThreads(m_threadsSlower ? 4 : 2);
        m_decisionsAtStop = m_callerCrowding.Decisions();
        return;
    }
    // Started again on a look at the calling thread's share taken since they stopped,
    // once its own pace is known and the pause is over (tests start them as soon as
    // the shares they make up allow, each time with another count, as the idle
    // processors would give).
    const bool testing = HelperStepAside::Testing();
    if (m_threads < 2 || m_failed || m_callerCrowding.Decisions() == m_decisionsAtStop ||
        !m_callerCrowding.RunsFreely() || LittleLeft() ||
        (!testing && (m_aloneTimePerGroup == 0 || Clock::now() < m_restartAt)))
        return;
    // As many threads as there are idle processors for.
    const int idle = testing ? static_cast<int>(m_threadStarts % (m_threads - 1)) + 1 : IdleCpus();
    if (idle < 1) {
        PauseThreads(2);
        return;
    }
    StartThreads(std::min(m_threads, 1 + static_cast<unsigned>(idle)));
}

bool CXaEncoder::LittleLeft() const {
    if (m_expectedValues <= m_valuesTaken)
        return m_expectedValues != 0;
    // A group holds 224 samples of all its channels together, after the resampling.
    const double out = m_is37_8kHz ? kXaRate37_8kHz : kXaRate18_9kHz;
    const auto left = static_cast<double>(m_expectedValues - m_valuesTaken);
    return left * out / (m_inputRate * kMonoUnitSamples) < kLeastGroupsForThreads;
}

void CXaEncoder::PauseThreads(int longer) {
    m_restartPause = std::clamp(m_restartPause * longer, kFirstRestartPause, kLongestRestartPause);
    m_restartAt = std::chrono::steady_clock::now() + m_restartPause;
}

void CXaEncoder::Timed(HelperStepAside::Duration wall, std::uint32_t groups) {
    // Counted as groups coded, not samples taken in: the helpers' queue and ring hold
    // a millisecond or two of work, which would move time from one window to the next.
    m_windowWall += wall;
    m_windowGroups += groups;
    const double perGroup =
        static_cast<double>(m_windowWall.count()) / static_cast<double>(m_windowGroups);
    // Threads that take far longer are stopped without waiting for the whole window.
    // Their first window, which starts them (their caches, their spins), is not judged,
    // unless its first half already takes three times the calling thread's time alone.
    const bool farSlower =
        !m_inline && m_aloneTimePerGroup > 0 &&
        (m_warmingUp ? m_windowWall >= kRateWindow / 2 && perGroup > 3 * m_aloneTimePerGroup
                     : m_windowWall >= kRateWindow / 4 && perGroup > 2 * m_aloneTimePerGroup);
    if (m_windowWall < kRateWindow && !farSlower)
        return;
    if (!m_inline && m_warmingUp && !farSlower)
        m_warmingUp = false;
    else if (m_inline)
        m_aloneTimePerGroup = perGroup;
    else if (m_aloneTimePerGroup > 0 && perGroup > m_aloneTimePerGroup * kThreadsMustTake)
        m_threadsSlower = true;
    m_windowWall = {};
    m_windowGroups = 0;
}

CXaEncoder::~CXaEncoder() {
    Finish();
    StopHelper();
}

void CXaEncoder::StopHelper() {
    if (m_helper.joinable()) {
        m_jobs.Add(1); // odd: quit
        m_helper.join();
    }
    // Each stage quits once the one before it has, in the order they pass groups on.
    for (int stage = 0; stage < m_stageCount; ++stage) {
        StageInput(stage).Or(std::uint64_t{1} << 63);
        m_stages[stage].join();
    }
    m_stageCount = 0;
    m_inline = true;
}

void CXaEncoder::StartStage(StageWork work) {
    const int stage = m_stageCount;
    m_stages[stage] = std::thread(&CXaEncoder::StageLoop, this, work, std::cref(StageInput(stage)),
                                  std::ref(m_stageDone[stage]), m_groupsMade);
    m_stageCount = stage + 1;
}

void CXaEncoder::StageLoop(StageWork work, const XaHandoff<std::uint64_t>& in,
                           XaHandoff<std::uint64_t>& out, std::uint32_t done) {
    std::uint32_t jobsSeen = 0;
    for (;;) {
        const std::uint64_t progress = in.Load();
        if (progress >> 63)
            return;
        // The end of a block (its input all taken in) is passed on at once, looked
        // for after every run: a calling thread that waits on the last stage for
        // room in the helper's input, or for the last groups, sees it there. The
        // block's last groups follow.
        const auto jobs = static_cast<std::uint32_t>(progress >> 32);
        if (jobs != jobsSeen) {
            out.Add(std::uint64_t{jobs - jobsSeen} << 32);
            jobsSeen = jobs;
        }
        const auto made = static_cast<std::uint32_t>(progress);
        if (done == made) {
            in.AwaitChange(progress);
            continue;
        }
        if (work == StageWork::kQuantize && made - done < kRunGroups && AwaitLongRun(in, done))
            continue;
        const std::uint32_t groups = Stopped() ? made - done : RunStage(work, done, made);
        done += groups;
        out.Add(groups);
    }
}

bool CXaEncoder::AwaitLongRun(const XaHandoff<std::uint64_t>& in, std::uint32_t done) const {
    // The quantiser runs ahead of itself only in long runs, so its stage waits a
    // little for one, unless Finish waits or the work has stopped; after the spin
    // it quantises what there is.
    auto finishing = [this] { return m_draining.load(std::memory_order_acquire) || Stopped(); };
    auto longRun = [&] {
        const std::uint64_t progress = in.Load();
        return (progress >> 63) != 0 || static_cast<std::uint32_t>(progress) - done >= kRunGroups;
    };
    return XaHandoff<std::uint64_t>::SpinFor([&] { return longRun() || finishing(); }) &&
           !finishing();
}

std::uint32_t CXaEncoder::RunStage(StageWork work, std::uint32_t first, std::uint32_t made) {
    if (work == StageWork::kQuantize)
        return QuantizeRing(first, made);
    // As many groups as the resampler hands on at a time, passed on together.
    const int channel = work == StageWork::kSearchLeft    ? 0
                        : work == StageWork::kSearchRight ? 1
                                                          : -1;
    const std::uint32_t groups = std::min(made - first, kPublishGroups);
    for (std::uint32_t g = first; g != first + groups; ++g) {
        const std::uint32_t slot = g % kGroupSlots;
        SearchGroup(m_ring[slot], &m_planRing[slot * kXaUnitsPerGroup], channel);
    }
    return groups;
}

void CXaEncoder::SearchGroup(const GroupUnits& units, XaUnitPlan* plans, int channel) {
    if (!IsStereo()) {
        m_planner[0].PlanUnits(units.data(), kXaUnitsPerGroup, plans, 1);
        return;
    }
    constexpr int kPairs = kXaUnitsPerGroup / 2;
    for (int c = 0; c < 2; ++c) {
        if (channel < 0 || channel == c)
            m_planner[c].PlanUnits(units.data() + c * kStereoUnitSamples, kPairs, plans + c, 2);
    }
}

void CXaEncoder::HelperLoop() {
    for (std::uint32_t taken = 0;; ++taken) {
        for (std::uint32_t posted; (posted = m_jobs.Load()) >> 1 == taken;) {
            if (posted & 1)
                return;
            m_jobs.AwaitChange(posted);
        }
        const std::uint32_t slot = taken % kInputSlots;
        Analyse(&m_input[slot * kSlotValues], m_inputSlots[slot].values, m_inputSlots[slot].block);
        PublishGroups(std::uint64_t{1} << 32);
        // The calling thread may sleep on a stage's progress while it waits for a
        // slot: the end of the block frees one at once, before the stages pass it on.
        if (m_stageCount > 0)
            ReadyForCoding().WakeWaiter();
    }
}

void CXaEncoder::PostToHelper(const std::int16_t* pcm, std::uint32_t values, std::uint32_t block) {
    // A slot ends where a step of the resamplers ends, so that the helper's steps are
    // the calling thread's.
    const std::uint32_t step = std::max<std::uint32_t>(StepValues(block), IsStereo() ? 2 : 1);
    const std::uint32_t most = kSlotValues - kSlotValues % step;
    for (std::uint32_t done = 0; done < values;) {
        const std::uint32_t n = std::min(values - done, most);
        AwaitInputSlot();
        const std::uint32_t slot = m_jobsPosted % kInputSlots;
        std::copy_n(pcm + done, n, &m_input[slot * kSlotValues]);
        m_inputSlots[slot] = {n, block};
        ++m_jobsPosted;
        m_jobs.Add(2);
        done += n;
    }
}

std::uint32_t CXaEncoder::JobsTaken() const {
    return static_cast<std::uint32_t>(m_progress.Load(std::memory_order_seq_cst) >> 32);
}

void CXaEncoder::AwaitInputSlot() {
    // Codes what is ready while the slots are full: the helper frees one at the end of
    // its block, which the stages pass on too, so that a wait on the last of them
    // never misses it.
    XaHandoff<std::uint64_t>& ready = ReadyForCoding();
    auto slotFree = [this] { return m_jobsPosted - JobsTaken() < kInputSlots; };
    while (!slotFree()) {
        const std::uint64_t progress = ready.Load();
        if (!CodeNextGroup(static_cast<std::uint32_t>(progress), false))
            ready.AwaitChange(progress, slotFree);
    }
}

void CXaEncoder::Fail() {
    m_failed = true;
    m_stop.store(true, std::memory_order_relaxed);
}

int CXaEncoder::BlockLength() const {
    const double out = m_is37_8kHz ? kXaRate37_8kHz : kXaRate18_9kHz;
    const double in = m_inputRate;
    if (in > out)
        return 112;
    if (in > out * 0.5)
        return 56;
    if (in > out * 0.25)
        return 28;
    if (in > out * 0.125)
        return 14;
    ShowXaWarning("Too small audio fs");
    return 1;
}

int CXaEncoder::Encode(const std::int16_t* pcm, std::uint32_t bytes) {
    if (m_failed || m_finished)
        return 0;
    const std::uint32_t values = bytes / 2;
    if (values == 0 || !pcm)
        return 1;
    const auto block = static_cast<std::uint32_t>(BlockLength());
    if (m_threads >= 2)
        ChooseThreads();
    m_valuesTaken += values;
    const auto start = std::chrono::steady_clock::now();
    const std::uint32_t coded = m_groupsCoded;
    if (m_inline) {
        m_callerCrowding.Started();
        Analyse(pcm, values, block);
        CodeGroups(m_groupsMade, true);
        m_callerCrowding.Ended();
    } else {
        PostToHelper(pcm, values, block);
        // The calling thread waits for the others now and then: the threads' pace
        // tells how well they run, and only the machine is looked at besides.
        m_callerCrowding.Look();
    }
    if (m_threads >= 2)
        Timed(std::chrono::steady_clock::now() - start, m_groupsCoded - coded);
    return m_failed ? 0 : 1;
}

void CXaEncoder::Analyse(const std::int16_t* pcm, std::uint32_t values, std::uint32_t block) {
    if (IsStereo())
        EncodeStereo(pcm, values, block);
    else
        EncodeMono(pcm, values, block);
}

std::uint32_t CXaEncoder::StepValues(std::uint32_t block) const {
    // The resamplers carry everything over from step to step, so the steps' sizes
    // change nothing as long as no step fills its output, which none can when the
    // input rate is at least the output's: then the steps are long, for speed.
    // Otherwise each step takes the block the rates call for.
    const double out = m_is37_8kHz ? kXaRate37_8kHz : kXaRate18_9kHz;
    return m_inputRate >= out ? kWideValues : block;
}

void CXaEncoder::EncodeStereo(const std::int16_t* pcm, std::uint32_t values, std::uint32_t block) {
    // A step carries at least one left-right pair, so the channels stay apart.
    const std::uint32_t step = std::max<std::uint32_t>(StepValues(block), 2);
    const auto max = static_cast<std::uint16_t>(std::max<std::uint32_t>(step, kStereoUnitSamples));
    std::int16_t left[kWideValues / 2];
    std::int16_t right[kWideValues / 2];
    std::int16_t leftOut[kWideValues];
    std::int16_t rightOut[kWideValues];
    for (std::uint32_t done = 0; done < values && !Stopped();) {
        const std::uint32_t b = std::min(values - done, step);
        const auto half = static_cast<std::uint16_t>((b + 1) / 2);
        std::uint16_t nLeft = 0;
        // Both resamplers run in step; the left count speaks for both. Whole pairs
        // go in as they come, without splitting them first.
        if (b % 2 == 0 && CResampler::InStep(m_resampler[0], m_resampler[1])) {
            CResampler::ConvertInterleaved(m_resampler[0], m_resampler[1], pcm + done, half,
                                           leftOut, rightOut, &nLeft, max);
        } else {
            SplitStereo(pcm + done, b, left, right);
            CResampler::ConvertPair(m_resampler[0], m_resampler[1], left, right, half, leftOut,
                                    rightOut, &nLeft, max);
        }
        AddStereoSamples(leftOut, rightOut, nLeft);
        done += b;
    }
}

void CXaEncoder::EncodeMono(const std::int16_t* pcm, std::uint32_t values, std::uint32_t block) {
    const std::uint32_t step = StepValues(block);
    const auto max = static_cast<std::uint16_t>(std::max<std::uint32_t>(step, kMonoUnitSamples));
    std::int16_t out[kWideValues];
    for (std::uint32_t done = 0; done < values && !Stopped();) {
        const std::uint32_t b = std::min(values - done, step);
        std::uint16_t n = 0;
        m_resampler[0].Convert(pcm + done, static_cast<std::uint16_t>(b), out, &n, max);
        AddMonoSamples(out, n);
        done += b;
    }
}

void CXaEncoder::SplitStereo(const std::int16_t* pcm, std::uint32_t values, std::int16_t* left,
                             std::int16_t* right) {
    const std::uint32_t pairs = values / 2;
    for (std::uint32_t i = 0; i < pairs; ++i) {
        left[i] = pcm[2 * i];
        right[i] = pcm[2 * i + 1];
    }
    if (values % 2) { // an odd count pairs with 0
        left[pairs] = pcm[values - 1];
        right[pairs] = 0;
    }
}

void CXaEncoder::AddStereoSamples(const std::int16_t* left, const std::int16_t* right,
                                  std::uint32_t n) {
    const std::int16_t* channel[2] = {left, right};
    AddSamples(channel, 2, n);
}

void CXaEncoder::AddMonoSamples(const std::int16_t* samples, std::uint32_t n) {
    const std::int16_t* channel[1] = {samples};
    AddSamples(channel, 1, n);
}

void CXaEncoder::AddSamples(const std::int16_t* const* channel, int channels, std::uint32_t n) {
    // Each channel's units lie one after another; a full buffer makes one group.
    const std::uint32_t perChannel = channels == 2 ? kStereoUnitSamples : kMonoUnitSamples;
    for (std::uint32_t done = 0; done < n && !Stopped();) {
        GroupUnits& units = GroupToFill();
        const std::uint32_t take = std::min<std::uint32_t>(n - done, perChannel - m_held);
        for (int c = 0; c < channels; ++c)
            std::copy_n(channel[c] + done, take, units.begin() + c * perChannel + m_held);
        done += take;
        m_held = static_cast<std::uint16_t>(m_held + take);
        if (m_held == perChannel) {
            m_held = 0;
            GroupFilled();
        }
    }
}

CXaEncoder::GroupUnits& CXaEncoder::GroupToFill() {
    // The coder frees the slots in order; on the calling thread alone at most one
    // group waits, so there the slot is always free. The count the coder keeps is
    // read again only when the ring looks full: it lives in the coder's cache. A full
    // ring means that the coder is the slower: its thread wakes this one only once it
    // has freed a good part of the ring, not for every group.
    if (!m_inline) {
        while (m_groupsMade - m_freedSeen == kGroupSlots) {
            const std::uint32_t coded = m_consumed.Load();
            if (coded == m_freedSeen && m_groupsPublished != m_groupsMade)
                PublishGroups(0); // what waits for the slots may need them first
            else if (coded == m_freedSeen)
                m_consumed.AwaitReach(coded + kRefillGroups);
            else
                m_freedSeen = coded;
        }
    }
    return m_ring[m_groupsMade % kGroupSlots];
}

void CXaEncoder::GroupFilled() {
    ++m_groupsMade;
    if (m_inline) {
        CodeGroups(m_groupsMade, false);
        return;
    }
    if (m_groupsMade - m_groupsPublished == kPublishGroups)
        PublishGroups(0);
}

void CXaEncoder::PublishGroups(std::uint64_t extra) {
    m_progress.Add(extra + (m_groupsMade - m_groupsPublished));
    m_groupsPublished = m_groupsMade;
}

void CXaEncoder::CodeGroups(std::uint32_t made, bool all) {
    while (CodeNextGroup(made, all)) {
    }
}

bool CXaEncoder::CodeNextGroup(std::uint32_t made, bool all) {
    const std::uint32_t g = m_groupsCoded;
    const bool hasNext = g + 1 < made;
    if (m_stageCount > 0) { // searched already
        if (g == made)
            return false;
        // A few packed at a time: the calling thread looks between them for the
        // helper's end of block, which waits for the next one.
        m_groupsCoded = g + (m_quantizeStage ? PutQuantized(g, std::min(made, g + kPublishGroups))
                                             : CodeSearched(g, made));
    } else {
        if (!hasNext && !(all && g != made))
            return false;
        if (g + 2 < made)
            Prefetch(m_ring[(g + 2) % kGroupSlots]);
        if (!m_failed)
            CodeGroup(m_ring[g % kGroupSlots], hasNext ? &m_ring[(g + 1) % kGroupSlots] : nullptr);
        m_groupsCoded = g + 1;
    }
    m_consumed.Add(m_groupsCoded - m_consumed.Load(std::memory_order_relaxed));
    return true;
}

std::uint32_t CXaEncoder::CodeSearched(std::uint32_t first, std::uint32_t made) {
    if (m_failed)
        return made - first;
    const std::uint32_t groups = QuantizeRing(first, made);
    PutQuantized(first, first + groups);
    return groups;
}

std::uint32_t CXaEncoder::QuantizeRing(std::uint32_t first, std::uint32_t made) {
    // Long runs let the stereo quantiser run ahead of itself; they may go round the
    // end of the ring, mono ones stop there.
    const std::uint32_t slot = first % kGroupSlots;
    std::uint32_t groups = std::min(made - first, kRunGroups);
    constexpr int kPairs = kXaUnitsPerGroup / 2;
    if (IsStereo()) {
        const XaPairRing ring{m_planRing.get(), m_codeRing.get(),
                              static_cast<int>(kGroupSlots) * kPairs};
        CXaChannel::QuantizeRingPairs(m_coder[0], m_coder[1], ring, static_cast<int>(slot) * kPairs,
                                      static_cast<int>(groups) * kPairs);
    } else {
        groups = std::min(groups, kGroupSlots - slot);
        m_coder[0].QuantizePlans(&m_planRing[slot * kXaUnitsPerGroup],
                                 static_cast<int>(groups * kXaUnitsPerGroup),
                                 &m_codeRing[slot * kXaUnitsPerGroup]);
    }
    return groups;
}

std::uint32_t CXaEncoder::PutQuantized(std::uint32_t first, std::uint32_t made) {
    // Coded already: only the packing and the writes are left.
    for (std::uint32_t g = first; g != made && !m_failed; ++g) {
        const std::uint32_t slot = g % kGroupSlots;
        PutGroup(&m_planRing[slot * kXaUnitsPerGroup], &m_codeRing[slot * kXaUnitsPerGroup]);
    }
    return made - first;
}

void CXaEncoder::CodeGroup(const GroupUnits& units, const GroupUnits* next) {
    XaUnitPlan* plans = m_plans[m_current];
    if (!m_planned)
        SearchGroup(units, plans);
    m_planned = false;
    if (!IsStereo() || !next) {
        CodePlans(plans);
        return;
    }
    // The next group's search runs beside this group's quantiser, which spends most
    // of its time waiting for its own results.
    constexpr int kPairs = kXaUnitsPerGroup / 2;
    for (int c = 0; c < 2; ++c)
        m_planner[c].PreFilterRun(next->data() + c * kStereoUnitSamples, kPairs, m_nextInput[c]);
    m_current = 1 - m_current;
    const XaPairSearch search{{m_nextInput[0], m_nextInput[1]}, m_plans[m_current]};
    CXaChannel::QuantizePlanPairs(m_coder[0], m_coder[1], plans, kPairs, m_codes, &search);
    m_planned = true;
    PutGroup(plans, m_codes);
}

void CXaEncoder::CodePlans(const XaUnitPlan* plans) {
    // Left and right units alternate, each channel with its own coder state.
    if (IsStereo())
        CXaChannel::QuantizePlanPairs(m_coder[0], m_coder[1], plans, kXaUnitsPerGroup / 2, m_codes);
    else
        m_coder[0].QuantizePlans(plans, kXaUnitsPerGroup, m_codes);
    PutGroup(plans, m_codes);
}

void CXaEncoder::PutGroup(const XaUnitPlan* plans, const UnitCodes* codes) {
    const std::uint32_t slot = m_groups % kXaGroupsPerSector;
    if (slot == 0)
        std::copy(m_subheader->begin(), m_subheader->end(), m_sector.begin());
    std::uint8_t* group = m_sector.data() + kXaSubheaderBytes + slot * kXaGroupBytes;
    // Parameter bytes of units 0-3, again, of units 4-7, again.
    for (int u = 0; u < 4; ++u) {
        group[u] = group[4 + u] = UnitParameter(plans[u].filter, plans[u].range);
        group[8 + u] = group[12 + u] = UnitParameter(plans[4 + u].filter, plans[4 + u].range);
    }
    // Row j holds sample j of every unit; units 2m and 2m+1 share byte m.
    std::uint8_t* row = group + kXaGroupParamBytes;
    for (int j = 0; j < kXaUnitSamples; ++j, row += 4) {
        for (int m = 0; m < 4; ++m)
            row[m] = static_cast<std::uint8_t>((codes[2 * m][j] >> 12) |
                                               ((codes[2 * m + 1][j] >> 12) << 4));
    }
    ++m_groups;
    if (slot == kXaGroupsPerSector - 1) {
        // The tail stays zero: nothing else writes there.
        if (m_file.Write(m_sector.data(), kXaSectorBytes) != kXaSectorBytes || m_file.WriteFailed())
            Fail();
    }
}

bool CXaEncoder::Finish() {
    if (m_finished)
        return !m_failed;
    m_finished = true;
    // What the helpers have made is coded first; then the padding runs on the calling
    // thread alone.
    Drain();
    StopHelper();
    const int groupSamples = IsStereo() ? kStereoUnitSamples : kMonoUnitSamples;
    // Silence completes the last group, then whole silent groups the last sector.
    if (m_held > 0 || m_groupsMade % kXaGroupsPerSector != 0) {
        std::uint32_t n = groupSamples - m_held;
        while (!m_failed) {
            if (IsStereo())
                AddStereoSamples(kSilence, kSilence, n);
            else
                AddMonoSamples(kSilence, n);
            if (m_groupsMade % kXaGroupsPerSector == 0)
                break;
            n = groupSamples;
        }
        CodeGroups(m_groupsMade, true);
    }
    if (m_file.IsOpen() && m_file.Close() != MMSYSERR_NOERROR)
        Fail();
    return !m_failed;
}

void CXaEncoder::Drain() {
    // Once searched, where a thread searches.
    if (m_inline)
        return;
    m_draining.store(true, std::memory_order_release);
    const XaHandoff<std::uint64_t>& ready = ReadyForCoding();
    for (;;) {
        const std::uint64_t made = m_progress.Load();
        const bool allTaken = static_cast<std::uint32_t>(made >> 32) == m_jobsPosted;
        const auto groups = static_cast<std::uint32_t>(made);
        if (allTaken && m_groupsCoded == groups)
            return;
        const std::uint64_t progress = ready.Load();
        const auto searched = static_cast<std::uint32_t>(progress);
        if (!CodeNextGroup(searched, allTaken && searched == groups))
            ready.AwaitChange(progress);
    }
}

int CXaEncoder::MonoToStereo(CDynArray* buffer, std::uint32_t* bytes, std::uint16_t from,
                             std::uint16_t to) {
    if (from == to)
        return 1;
    if (to == 1) {
        ShowXaWarning("Cannot convert from STEREO to MONO with this version.");
        *bytes = 0;
        return 0;
    }
    const std::uint32_t samples = *bytes / 2;
    // The doubled block must fit the byte count and the buffer.
    if (samples > UINT32_MAX / 4 || !buffer || !buffer->GrowCopy(samples * 4)) {
        ShowXaWarning("Not enough memory to convert from MONO to STEREO.");
        *bytes = 0;
        return 0;
    }
    auto* pcm = buffer->As<std::int16_t>();
    // From the end backwards, so no sample is overwritten before it is copied.
    for (std::uint32_t i = samples; i-- > 0;) {
        pcm[2 * i + 1] = pcm[i];
        pcm[2 * i] = pcm[i];
    }
    *bytes = samples * 4;
    return 1;
}
