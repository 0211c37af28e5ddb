/*
 * Turns playback settings into a 16-bit code and a repeating list of video sectors per frame, then
 * walks that list frame by frame. Set packs the code, derives sectors per frame and the audio
 * interval, and builds the pattern; an empty pattern or one with a zero entry is refused. The
 * frame index and the video sector position are the running state: SectorsForNextFrame reads them,
 * Advance moves them and Set clears them. FramesAfter runs copies of both through the same Step
 * and SectorsAt, so looking ahead cannot disturb the mode.
 */
#include "media/stream_mode.h"

#include <array>
#include <cstdio>
#include <numeric>

#include "platform/warning.h"

namespace {
// A x2 drive delivers 150 sectors a second, shared among the frames of that second: 15 fps gets 10
// and 12 fps gets 12.5.
struct FrameRateRow {
    double fps;
    double sectorsAtDoubleSpeed; // sectors per frame at x2; half of it at x1
};

// Searched by exact equality; the last row ends the table. 16.7 fps gets 9 sectors.
constexpr std::array<FrameRateRow, 9> FrameRateTable{{
    {10, 15},
    {12, 12.5},
    {12.5, 12},
    {15, 10},
    {16.7, 9},
    {20, 7.5},
    {25, 6},
    {30, 5},
    {0, 0},
}};
// The search stops at this row, so reaching it means the rate was not found; 0 fps ends here as
// well.
constexpr std::size_t kEndRow = FrameRateTable.size() - 1;

constexpr std::array<int, 6> MultiplierTable{1, 2, 4, 8, 16, 32};

constexpr std::uint16_t kMaxChannels = 8;
// A running sector count (audio sectors included) that crosses a multiple of this
// gives the frame one leap sector.
constexpr std::uint32_t kLeapPeriod = 999;

// Code bits.
constexpr int kRowShift = 9;
constexpr int kLeap2Bit = 8;
constexpr int kLeapBit = 7;
constexpr int kChannelShift = 4;
// Three bits holding the channel count less one, so 0 to 7 stand for 1 to 8 channels.
constexpr std::uint16_t kChannelMask = 0x70;
constexpr int kAudioBit = 3;
constexpr int kDoubleSpeedBit = 2;
constexpr int kRate37_8Bit = 1;
constexpr int kStereoBit = 0;

// Exact comparison, which suits halves and quarters; x must fit in an int.
bool IsWhole(double x) {
    return static_cast<double>(static_cast<int>(x)) == x;
}

// One XA sector every so many sectors; 0 when the channels leave none.
int IntervalOf(bool doubleSpeed, bool rate37_8, bool stereo, int channels) {
    int interval = doubleSpeed ? 32 : 16;
    if (rate37_8)
        interval /= 2;
    if (stereo)
        interval /= 2;
    // Integer division can reach 0: x1, 37.8 kHz and stereo leave 4, and 4 / 8 channels is 0.
    // BuildPattern refuses that when sound is on.
    return interval / channels;
}

// The first multiplier that makes x whole; 0 when none does.
int FindMultiplier(double x) {
    // Tried in rising order, so the shortest group wins: 6.25 gives 4. A third such as 10 / 3 fits
    // none and gives 0.
    for (int m : MultiplierTable)
        if (IsWhole(m * x))
            return m;
    return 0;
}

// k frames whose sector totals add up to k x spf; empty when no multiplier works.
std::vector<int> BuildFractionalPattern(double spf) {
    if (IsWhole(spf))
        return {static_cast<int>(spf)};
    // With k = 0 the loop does not run, and the empty result makes Set refuse the mode.
    const int k = FindMultiplier(spf);
    std::vector<int> totals;
    double acc = 0;
    for (int i = 0; i < k; ++i) {
        acc += spf;
        // The remainder is carried into the next frame, and 0.499 rounds an exact half down. For
        // 6.25 the entries are 6, 6, 7, 6, which add up to 25 = 4 x 6.25.
        const int entry = static_cast<int>(acc + 0.499);
        acc -= entry;
        totals.push_back(entry);
    }
    return totals;
}

// Walks one sector counter over the frames' sector totals: the I-th sector of every
// run of I is audio, the rest of a frame's sectors are its video sectors.
std::vector<std::uint16_t> CountVideoSectors(const std::vector<int>& totals, int frames,
                                             int interval) {
    std::vector<std::uint16_t> pattern;
    pattern.reserve(static_cast<std::size_t>(frames));
    // Lives across frames on purpose: the audio spacing runs through the whole stream and does not
    // restart with a frame.
    int counter = 0;
    for (int f = 0; f < frames; ++f) {
        int video = 0;
        // The totals repeat when there are more frames than entries, so they must not be empty.
        for (int s = 0; s < totals[static_cast<std::size_t>(f) % totals.size()]; ++s) {
            if (++counter == interval)
                counter = 0;
            else
                ++video;
        }
        pattern.push_back(static_cast<std::uint16_t>(video));
    }
    return pattern;
}

std::vector<std::uint16_t> BuildAudioPattern(int interval, int spf) {
    // After this many sectors a frame start and an audio run start coincide again. Interval 8 and
    // 10 sectors per frame give 40 sectors, or 4 frames, with the pattern 9, 9, 9, 8: 35 video and
    // 5 audio sectors.
    const int period = std::lcm(interval, spf);
    return CountVideoSectors({spf}, period / spf, interval);
}

// Evens out neighbours that differ by more than one sector, never across the
// boundary between two repetitions of the group of k frames.
void SmoothPattern(std::vector<std::uint16_t>& pattern, std::size_t k) {
    for (std::size_t i = 1; i < pattern.size(); ++i) {
        if (i % k == 0)
            continue;
        const int prev = pattern[i - 1];
        const int cur = pattern[i];
        // One sector moves from the larger neighbour to the smaller, 5, 7 becoming 6, 6, so the
        // total over the period is unchanged.
        if (cur - prev > 1) {
            --pattern[i];
            ++pattern[i - 1];
        } else if (prev - cur > 1) {
            --pattern[i - 1];
            ++pattern[i];
        }
    }
}

std::vector<std::uint16_t> BuildPattern(double spf, bool audio, int interval) {
    // Catches the table's end row, whose 0 sectors stand for an unknown frame rate.
    if (!(spf > 0))
        return {};
    if (audio) {
        if (interval <= 0)
            return {};
        if (IsWhole(spf))
            return BuildAudioPattern(interval, static_cast<int>(spf));
        const std::vector<int> totals = BuildFractionalPattern(spf);
        if (totals.empty())
            return {};
        const int k = static_cast<int>(totals.size());
        const int whole = static_cast<int>(k * spf);
        // Frames until both the rounding group and the audio spacing start over. With 12.5 sectors
        // and interval 8 the group is 12, 13, whole is 25, the common multiple is 200 and the
        // period 16 frames.
        const int frames = static_cast<int>(std::lcm(interval, whole) / spf);
        std::vector<std::uint16_t> pattern = CountVideoSectors(totals, frames / k * k, interval);
        SmoothPattern(pattern, static_cast<std::size_t>(k));
        return pattern;
    }
    // Without sound the rounded totals are the pattern, unsmoothed.
    const std::vector<int> totals = BuildFractionalPattern(spf);
    return std::vector<std::uint16_t>(totals.begin(), totals.end());
}
} // namespace

CStreamMode::CStreamMode(std::uint16_t code) : m_code(code) {
    // kNoMode has all bits set and must not be decoded. Other codes go through Set, which refuses
    // those whose row lies past the table.
    if (code != kNoMode)
        Set(Decode(code));
}

CStreamMode::CStreamMode(const StreamSettings& settings) {
    Set(settings);
}

bool CStreamMode::Set(const StreamSettings& settings) {
    // The old pattern and counters go first, so even a refused call leaves the stream position at
    // 0.
    m_pattern.clear();
    m_sectorPosition = 0;
    m_frameIndex = 0;
    const double fps = settings.fps;
    const std::uint16_t channels = settings.channels;
    const unsigned leap2 = settings.leap2, leap = settings.leap, audio = settings.audio,
                   doubleSpeed = settings.doubleSpeed, is37_8kHz = settings.is37_8kHz,
                   stereo = settings.stereo;

    std::size_t row = 0;
    while (row < kEndRow && FrameRateTable[row].fps != fps)
        ++row;
    // Only reported here; the refusal follows below, when this row's 0 sectors per frame yield an
    // empty pattern.
    if (row == kEndRow) {
        ReportWarningText("%f: Invalid frame rate", fps);
    }

    // The default settings give 0x607: row 3 in the upper bits, then x2, 37.8 kHz and stereo in
    // the lowest three.
    m_code = static_cast<std::uint16_t>(row << kRowShift | leap2 << kLeap2Bit | leap << kLeapBit |
                                        (((channels - 1u) << kChannelShift) & kChannelMask) |
                                        audio << kAudioBit | doubleSpeed << kDoubleSpeedBit |
                                        is37_8kHz << kRate37_8Bit | stereo << kStereoBit);

    // A channel count outside 1..8 is refused before anything is divided by it.
    if (channels >= 1 && channels <= kMaxChannels) {
        const int interval = IntervalOf(doubleSpeed, is37_8kHz, stereo, channels);
        // Each channel gets its share of the drive's sectors: 15 fps at x1 with 2 channels leaves
        // 10 x 0.5 / 2 = 2.5 per frame.
        const double spf = FrameRateTable[row].sectorsAtDoubleSpeed * (doubleSpeed ? 1 : 0.5) /
                           static_cast<double>(channels);
        m_pattern = BuildPattern(spf, audio, interval);
    }
    bool usable = !m_pattern.empty();
    // A frame without a video sector makes the mode unusable, as with an audio interval of 1,
    // where every sector is sound.
    for (std::uint16_t entry : m_pattern)
        usable = usable && entry != 0;
    if (usable)
        return true;

    m_pattern.clear();
    m_code = kNoMode;
    ReportWarningText("Cannot select this mode.\n[%.1ffps, %s, %dch, %8s, %s, %s, %6s]", fps,
                      leap ? "Leap" : "No Leap", static_cast<int>(channels),
                      audio ? "Audio" : "No Audio", doubleSpeed ? "x2" : "x1",
                      is37_8kHz ? "37.8KHz" : "18.9KHz", stereo ? "Stereo" : "Mono");
    return false;
}

void CStreamMode::Reset() {
    m_pattern.clear();
}

StreamSettings CStreamMode::Decode(std::uint16_t code) {
    // Seven bits remain, up to row 127, so the index needs the range check below.
    const std::size_t row = code >> kRowShift;
    const auto bit = [code](int b) { return (code >> b & 1) != 0; };
    StreamSettings settings;
    settings.fps = row < FrameRateTable.size() ? FrameRateTable[row].fps : 0.0;
    settings.leap2 = bit(kLeap2Bit);
    settings.leap = bit(kLeapBit);
    settings.channels = static_cast<std::uint16_t>(((code & kChannelMask) >> kChannelShift) + 1);
    settings.audio = bit(kAudioBit);
    settings.doubleSpeed = bit(kDoubleSpeedBit);
    settings.is37_8kHz = bit(kRate37_8Bit);
    settings.stereo = bit(kStereoBit);
    return settings;
}

int CStreamMode::AudioInterval() const {
    return IntervalOf(m_code >> kDoubleSpeedBit & 1, m_code >> kRate37_8Bit & 1,
                      m_code >> kStereoBit & 1, ((m_code & kChannelMask) >> kChannelShift) + 1);
}

std::uint16_t CStreamMode::SectorsForNextFrame() const {
    // SectorsAt takes a remainder by the pattern's size, so an empty pattern has to be answered
    // here.
    return m_pattern.empty() ? 0 : SectorsAt(m_frameIndex, m_sectorPosition);
}

std::uint16_t CStreamMode::SectorsAt(std::uint32_t frame, std::uint32_t position) const {
    const std::uint16_t p = m_pattern[frame % m_pattern.size()];
    if (!Flag(kLeapBit))
        return p;
    std::uint32_t x = position;
    std::uint32_t y = position + p;
    const std::uint32_t interval = static_cast<std::uint32_t>(AudioInterval());
    // The test for more than 1 also keeps the divisor interval - 1 from being 0.
    if (Flag(kAudioBit) && interval > 1) {
        // Scale the video position up to the stream position, audio sectors included.
        x = x * interval / (interval - 1);
        y = y * interval / (interval - 1);
    }
    // The frame that reaches or passes a multiple of 999 gets the extra sector. At video position
    // 870 with 9 sectors and interval 8, x is 994 and y is 1004, so the answer is 10.
    return y / kLeapPeriod != x / kLeapPeriod ? static_cast<std::uint16_t>(p + 1) : p;
}

// Keeps a reference to the mode and copies only the counters, so the mode must outlive this object
// and its pattern must not change meanwhile.
CStreamMode::FramesAfter::FramesAfter(const CStreamMode& mode)
    : m_mode(mode), m_frame(mode.m_frameIndex), m_position(mode.m_sectorPosition) {}

std::uint16_t CStreamMode::FramesAfter::Next() {
    if (m_mode.m_pattern.empty())
        return 0;
    // Steps before answering, so the first call already speaks of the frame after the current one.
    m_mode.Step(m_frame, m_position);
    return m_mode.SectorsAt(m_frame, m_position);
}

void CStreamMode::Advance() {
    if (!m_pattern.empty())
        Step(m_frameIndex, m_sectorPosition);
}

void CStreamMode::Step(std::uint32_t& frame, std::uint32_t& position) const {
    // The entry must be added while frame still names the frame being left.
    position += m_pattern[frame % m_pattern.size()];
    ++frame;
}

bool CStreamMode::Flag(int bit) const {
    // Without the first test kNoMode, all ones, would answer true for every flag.
    return m_code != kNoMode && (m_code >> bit & 1) != 0;
}

double CStreamMode::GetFps() const {
    if (m_code == kNoMode)
        return 0.0;
    return Decode(m_code).fps;
}

bool CStreamMode::IsLeap2() const {
    return Flag(kLeap2Bit);
}
bool CStreamMode::IsLeap() const {
    return Flag(kLeapBit);
}
bool CStreamMode::HasAudio() const {
    return Flag(kAudioBit);
}
bool CStreamMode::IsDoubleSpeed() const {
    return Flag(kDoubleSpeedBit);
}
bool CStreamMode::Is37_8kHz() const {
    return Flag(kRate37_8Bit);
}
bool CStreamMode::IsStereo() const {
    return Flag(kStereoBit);
}

std::uint16_t CStreamMode::GetChannels() const {
    if (m_code == kNoMode)
        return 0;
    return static_cast<std::uint16_t>(((m_code & kChannelMask) >> kChannelShift) + 1);
}

std::uint32_t FrameSizeBytes(std::uint32_t value, const std::string& unit) {
    if (unit != "(sectors)")
        return value;
    // Multiplied in 64 bits so that an overflow can be seen and capped instead of wrapping.
    const std::uint64_t bytes = static_cast<std::uint64_t>(value) * kStrSectorPayload;
    return bytes > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(bytes);
}

std::uint32_t SectorsOfBytes(std::uint32_t bytes) {
    // Rounds up: 1 to 2016 bytes give 1 and 2017 give 2. Subtracting first avoids a sum that would
    // overflow near the top of the range.
    return (bytes - 1) / kStrSectorPayload + 1;
}
