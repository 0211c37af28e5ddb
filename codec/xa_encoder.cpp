#include "codec/xa_encoder.h"

#include "codec/dyn_array.h"
#include "platform/warning.h"

#include <algorithm>
#include <cstring>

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

CXaEncoder::CXaEncoder(const std::string& path, bool is37_8kHz, std::uint16_t channels,
                       double inputRate)
    : m_resampler{CResampler(inputRate, is37_8kHz ? kXaRate37_8kHz : kXaRate18_9kHz),
                  CResampler(inputRate, is37_8kHz ? kXaRate37_8kHz : kXaRate18_9kHz)},
      m_file(path, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF), m_channels(channels),
      m_inputRate(inputRate), m_is37_8kHz(is37_8kHz),
      m_subheader(&SubheaderFor(is37_8kHz, channels)) {
    m_failed = !m_file.IsOpen();
}

CXaEncoder::~CXaEncoder() {
    Finish();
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
    if (IsStereo())
        EncodeStereo(pcm, values, block);
    else
        EncodeMono(pcm, values, block);
    return m_failed ? 0 : 1;
}

void CXaEncoder::EncodeStereo(const std::int16_t* pcm, std::uint32_t values, std::uint32_t block) {
    // A step carries at least one left-right pair, so the channels stay apart.
    block = std::max<std::uint32_t>(block, 2);
    std::int16_t left[kStereoUnitSamples / 2];
    std::int16_t right[kStereoUnitSamples / 2];
    std::int16_t leftOut[kStereoUnitSamples];
    std::int16_t rightOut[kStereoUnitSamples];
    for (std::uint32_t done = 0; done < values && !m_failed;) {
        const std::uint32_t b = std::min(values - done, block);
        const auto half = static_cast<std::uint16_t>((b + 1) / 2);
        SplitStereo(pcm + done, b, left, right);
        std::uint16_t nLeft = 0;
        // Both resamplers run in step; the left count speaks for both.
        CResampler::ConvertPair(m_resampler[0], m_resampler[1], left, right, half, leftOut,
                                rightOut, &nLeft, kStereoUnitSamples);
        AddStereoSamples(leftOut, rightOut, nLeft);
        done += b;
    }
}

void CXaEncoder::EncodeMono(const std::int16_t* pcm, std::uint32_t values, std::uint32_t block) {
    std::int16_t out[kMonoUnitSamples];
    for (std::uint32_t done = 0; done < values && !m_failed;) {
        const std::uint32_t b = std::min(values - done, block);
        std::uint16_t n = 0;
        m_resampler[0].Convert(pcm + done, static_cast<std::uint16_t>(b), out, &n,
                               kMonoUnitSamples);
        AddMonoSamples(out, n);
        done += b;
    }
}

void CXaEncoder::SplitStereo(const std::int16_t* pcm, std::uint32_t values, std::int16_t* left,
                             std::int16_t* right) {
    for (std::uint32_t i = 0; 2 * i < values; ++i) {
        left[i] = pcm[2 * i];
        right[i] = 2 * i + 1 < values ? pcm[2 * i + 1] : 0; // an odd count pairs with 0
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
    for (std::uint32_t done = 0; done < n && !m_failed;) {
        const std::uint32_t take = std::min<std::uint32_t>(n - done, perChannel - m_held);
        for (int c = 0; c < channels; ++c)
            std::copy_n(channel[c] + done, take, m_units.begin() + c * perChannel + m_held);
        done += take;
        m_held = static_cast<std::uint16_t>(m_held + take);
        if (m_held == perChannel) {
            if (channels == 2)
                WriteStereoGroup();
            else
                WriteMonoGroup();
            m_held = 0;
        }
    }
}

void CXaEncoder::WriteStereoGroup() {
    // Left and right units alternate, each channel with its own coder state.
    std::int16_t filter[kXaUnitsPerGroup];
    std::int16_t range[kXaUnitsPerGroup];
    CXaChannel::EncodeUnitPairs(m_coder[0], m_coder[1], m_units.data(), kXaUnitsPerGroup / 2,
                                m_codes, filter, range);
    for (int u = 0; u < kXaUnitsPerGroup; ++u)
        m_params[u] = UnitParameter(filter[u], range[u]);
    PutGroup();
}

void CXaEncoder::WriteMonoGroup() {
    std::int16_t filter[kXaUnitsPerGroup];
    std::int16_t range[kXaUnitsPerGroup];
    m_coder[0].EncodeUnits(m_units.data(), kXaUnitsPerGroup, m_codes, filter, range);
    for (int u = 0; u < kXaUnitsPerGroup; ++u)
        m_params[u] = UnitParameter(filter[u], range[u]);
    PutGroup();
}

void CXaEncoder::PutGroup() {
    const std::uint32_t slot = m_groups % kXaGroupsPerSector;
    if (slot == 0)
        std::copy(m_subheader->begin(), m_subheader->end(), m_sector.begin());
    std::uint8_t* group = m_sector.data() + kXaSubheaderBytes + slot * kXaGroupBytes;
    // Parameter bytes of units 0-3, again, of units 4-7, again.
    for (int u = 0; u < 4; ++u) {
        group[u] = group[4 + u] = m_params[u];
        group[8 + u] = group[12 + u] = m_params[4 + u];
    }
    // Row j holds sample j of every unit; units 2m and 2m+1 share byte m.
    std::uint8_t* row = group + kXaGroupParamBytes;
    for (int j = 0; j < kXaUnitSamples; ++j, row += 4) {
        for (int m = 0; m < 4; ++m)
            row[m] = static_cast<std::uint8_t>((m_codes[2 * m][j] >> 12) |
                                               ((m_codes[2 * m + 1][j] >> 12) << 4));
    }
    ++m_groups;
    if (slot == kXaGroupsPerSector - 1) {
        // The tail stays zero: nothing else writes there.
        if (m_file.Write(m_sector.data(), kXaSectorBytes) != kXaSectorBytes || m_file.WriteFailed())
            m_failed = true;
    }
}

bool CXaEncoder::Finish() {
    if (m_finished)
        return !m_failed;
    m_finished = true;
    const int groupSamples = IsStereo() ? kStereoUnitSamples : kMonoUnitSamples;
    // Silence completes the last group, then whole silent groups the last sector.
    if (m_held > 0 || m_groups % kXaGroupsPerSector != 0) {
        std::uint32_t n = groupSamples - m_held;
        while (!m_failed) {
            if (IsStereo())
                AddStereoSamples(kSilence, kSilence, n);
            else
                AddMonoSamples(kSilence, n);
            if (m_groups % kXaGroupsPerSector == 0)
                break;
            n = groupSamples;
        }
    }
    if (m_file.IsOpen() && m_file.Close() != MMSYSERR_NOERROR)
        m_failed = true;
    return !m_failed;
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
