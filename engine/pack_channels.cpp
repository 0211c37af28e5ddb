// The multi-channel packer: one sector of every channel per round, each marked with
// its channel number so that the console can pick one channel out of the stream.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>

#include "engine/conv_engine.h"
#include "engine/pack_channel.h"
#include "media/str_format.h"
#include "platform/clamp_int.h"
#include "platform/message_pump.h"
#include "platform/mmio.h"
#include "platform/warning.h"

namespace {

// Sector forms of the output: the XA form with its subheader, and the plain form
// that is the XA form's bytes after the subheader.
constexpr std::size_t kXaSectorBytes = kStrRawSectorBytes;
constexpr std::size_t kPlainSectorBytes = kStrSectorBytes;
constexpr std::size_t kSubheaderBytes = kStrSubheaderBytes;

// Subheader fields: file, channel, submode, coding information, then the same again.
constexpr std::size_t kChannelByte = 1;
constexpr std::size_t kSubmodeByte = 2;
constexpr std::size_t kSubheaderCopy = 4;
constexpr std::uint8_t kSubmodeAudio = kXaSubmodeAudio;
constexpr std::uint8_t kSubmodeVideo = 0x48; // data and real-time
constexpr std::uint8_t kSubmodeEndOfFile = 0x80;

// The STR header's type word carries the channel in bits 10 to 14.
constexpr std::size_t kTypeWordOffset = 2;
constexpr std::uint16_t kTypeKeptBits = 0x83FF;
constexpr int kTypeChannelShift = 10;
constexpr unsigned kTypeChannelMask = 31;

// Rounds advance the gauge by one XA sector whatever the output form.
constexpr int kGaugeStep = 2336;

using Sector = std::array<std::uint8_t, kXaSectorBytes>;

// The header of a terminating video sector: id 0x0160, type 0x8001, frameCount 1.
constexpr std::array<std::uint8_t, kStrHeaderBytes> StrHeaderTemplate{
    0x60, 0x01, 0x01, 0x80, 0, 0, 0, 0, 0x01, 0x00, 0x00, 0x00};

std::uint8_t* StrHeaderOf(Sector& sector) {
    return sector.data() + kSubheaderBytes;
}

void StampSubheaderChannel(Sector& sector, std::uint8_t channel) {
    sector[kChannelByte] = channel;
    sector[kChannelByte + kSubheaderCopy] = channel;
}

void StampTypeWord(Sector& sector, std::size_t channel) {
    std::uint8_t* type = StrHeaderOf(sector) + kTypeWordOffset;
    unsigned word = type[0] | type[1] << 8;
    word = (word & kTypeKeptBits) | (channel & kTypeChannelMask) << kTypeChannelShift;
    type[0] = static_cast<std::uint8_t>(word);
    type[1] = static_cast<std::uint8_t>(word >> 8);
}

void MarkEndOfFile(Sector& sector) {
    sector[kSubmodeByte] |= kSubmodeEndOfFile;
    sector[kSubmodeByte + kSubheaderCopy] = sector[kSubmodeByte];
}

void PutStrVideoSubheader(Sector& sector, std::uint8_t channel) {
    std::copy(StrVideoSubheader.begin(), StrVideoSubheader.end(), sector.begin());
    StampSubheaderChannel(sector, channel);
}

// Reads the next input unit of a copying channel into sector and stamps it. Bytes a
// read leaves unfilled stay zero. Returns false, after a warning, when the read
// failed or the file ended before its size at open.
bool ReadDataSector(PackChannel& record, std::size_t channel, Sector& sector) {
    const PackFileType type = PackInputType(record);
    const bool whole = type == PackFileType::SubheaderFile;
    sector.fill(0);
    std::uint8_t* unit = whole ? sector.data() : StrHeaderOf(sector);
    const std::uint32_t want =
        std::min<std::uint32_t>(record.m_bytes_left, whole ? kXaSectorBytes : kPlainSectorBytes);
    const std::int64_t before = record.m_file ? record.m_file->Tell() : 0;
    const std::int64_t got = want && record.m_file ? mmioRead(record.m_file, unit, want) : 0;
    // A file that delivers less than its size promised has ended (it shrank after it
    // was opened): counting on would keep the channel copying for ever, and what it
    // lost is missing from the pack.
    bool complete = true;
    if (got < static_cast<std::int64_t>(want)) {
        const std::int64_t size = before + record.m_bytes_left;
        if (got < 0)
            ReportWarningText("Cannot read %s", record.m_name.c_str());
        else
            ReportWarningText("Pack job failed: %s ends after %lld of %lld bytes",
                              record.m_name.c_str(), static_cast<long long>(before + got),
                              static_cast<long long>(size));
        record.m_bytes_left = 0;
        complete = false;
    } else {
        record.m_bytes_left -= want;
    }

    const auto number = static_cast<std::uint8_t>(channel);
    if (whole) {
        const std::uint8_t submode = sector[kSubmodeByte];
        const bool video = (submode & kSubmodeVideo) == kSubmodeVideo;
        if (video || (submode & kSubmodeAudio))
            StampSubheaderChannel(sector, number);
        if (video)
            StampTypeWord(sector, channel);
    } else {
        PutStrVideoSubheader(sector, number);
        if (type == PackFileType::VideoFile)
            StampTypeWord(sector, channel);
    }
    return complete;
}

class Packer {
public:
    Packer(CConvEngine& engine, std::FILE* output, bool subheader)
        : m_engine(engine), m_output(output), m_subheader(subheader) {
        m_videoEnd.fill(0);
        m_empty.fill(0);
        PutStrVideoSubheader(m_videoEnd, 0);
        std::copy(StrHeaderTemplate.begin(), StrHeaderTemplate.end(), StrHeaderOf(m_videoEnd));
    }

    // One step of a channel; true when the channel is idle after it.
    bool Step(PackChannel& record, std::size_t channel) {
        const std::uint16_t wanted =
            record.m_termination != PackTermination::NoData ? record.m_end_wanted : 0;
        switch (record.m_state) {
        case PackState::Copying:
            if (!ReadDataSector(record, channel, m_data))
                Fail();
            if (record.m_bytes_left == 0) {
                record.m_state = wanted > 0 ? PackState::Terminating : PackState::Idle;
                MarkEndOfFile(m_data);
            }
            Write(m_data);
            break;
        case PackState::Terminating:
            if (record.m_termination == PackTermination::VideoSector) {
                StampSubheaderChannel(m_videoEnd, static_cast<std::uint8_t>(channel));
                StampTypeWord(m_videoEnd, channel);
                Write(m_videoEnd);
            } else {
                Write(m_empty);
            }
            ++record.m_end_written;
            if (record.m_end_written >= wanted)
                record.m_state = PackState::Idle;
            break;
        case PackState::Idle:
            Write(m_empty);
            break;
        default:
            // Nothing sane can be written for this channel, and it would never become
            // idle: fail the pack rather than run until cancelled.
            ReportWarning("No such file state\n");
            Fail();
            break;
        }
        return record.m_state == PackState::Idle;
    }

    // Pushes out what stdio still buffers, so a pack reported done is on disk.
    void Finish() {
        if (m_output && (std::fflush(m_output) != 0 || std::ferror(m_output)))
            WriteFailed();
    }

    // A failure stops the pack (and any job it runs inside) through the cancel flag;
    // this tells it apart from the user's Cancel.
    bool Failed() const { return m_failed; }

private:
    void Write(const Sector& sector) {
        const std::uint8_t* bytes = m_subheader ? sector.data() : sector.data() + kSubheaderBytes;
        const std::size_t size = m_subheader ? kXaSectorBytes : kPlainSectorBytes;
        if (!m_output || std::fwrite(bytes, 1, size, m_output) != size)
            WriteFailed();
    }

    void WriteFailed() {
        if (!m_writeFailed)
            ReportWarning("Cannot write data.");
        m_writeFailed = true;
        Fail();
    }

    void Fail() {
        m_failed = true;
        m_engine.m_cancel = true;
    }

    CConvEngine& m_engine;
    std::FILE* m_output;
    bool m_subheader;
    bool m_writeFailed = false;
    bool m_failed = false;
    Sector m_data{};
    Sector m_videoEnd{};
    Sector m_empty{};
};

} // namespace

JobStatus CConvEngine::PackChannels(std::FILE* output, std::span<PackChannel> channels,
                                    std::uint16_t count, bool subheader) {
    channels = channels.first(std::min<std::size_t>(count, channels.size()));
    std::uint32_t largest = 0;
    for (const PackChannel& record : channels)
        largest = std::max(largest, record.m_bytes_left);
    SetGaugeRange(0, ClampToInt(largest));
    std::uint64_t position = 0;
    m_cancel = false;

    Packer packer(*this, output, subheader);
    for (;;) {
        bool allIdle = true;
        for (std::size_t i = 0; i < channels.size(); ++i)
            allIdle = packer.Step(channels[i], i) && allIdle;
        if (m_gauge) {
            position += kGaugeStep;
            SetGaugePos(ClampToInt(position));
        }
        PumpMessages();
        if (m_cancel || allIdle)
            break;
    }
    packer.Finish();

    SetGaugePos(0);
    SetCaptionText("");
    return EndOfJob(packer.Failed());
}
