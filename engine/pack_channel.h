#pragma once
// One input channel of a multi-channel pack, and small holders that close what a
// pack's caller opened. The packer reads these records and advances their state;
// it never opens or closes their files: whoever fills a record closes its file
// after the pack (PackChannelSet does that on every path).

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "platform/target_file.h"

class MmioFile;

inline constexpr std::size_t kMaxPackChannels = 32;

enum class PackState : std::uint32_t {
    Idle = 0,        // writes an empty sector every round; final
    Copying = 1,     // writes the file's sectors
    Terminating = 2, // writes the terminating sectors
};

// What one input sector of a channel is.
enum class PackFileType : std::uint32_t {
    SubheaderFile = 0, // 2336-byte sectors with their XA subheader (XA sound, 2336-byte STR)
    VideoFile = 1,     // 2048-byte STR video sectors
    DataFile = 2,      // 2048 bytes of any data
};

// How a channel ends once its file is used up.
enum class PackTermination : std::uint32_t {
    NoData = 0,
    VideoSector = 1,
    NullSector = 2,
};

struct PackChannel {
    std::string m_name;
    MmioFile* m_file = nullptr; // open for reading; not owned: the filler closes it
    PackState m_state = PackState::Idle;
    std::uint32_t m_bytes_left = 0; // bytes of the file not yet read
    // A PackFileType; in the build whose channels carry a sub-header flag instead,
    // that flag (nonzero: subheader file, zero: video file). PackInputType reads it.
    std::uint32_t m_file_type = 0;
    std::uint16_t m_end_written = 0; // terminating sectors written so far
    std::uint16_t m_end_wanted = 0;  // terminating sectors wanted
    PackTermination m_termination = PackTermination::NoData;

    // Opens name for reading and makes the record copying from the start of the
    // file; reports "Cannot open %s" and returns false when it cannot.
    bool Open(const char* name, std::uint32_t fileType, PackTermination termination,
              std::uint16_t length);
};

// How the packer treats the channel's file, whichever form m_file_type holds.
PackFileType PackInputType(const PackChannel& channel);

// Closes the input file of every record that holds one.
void ClosePackChannelFiles(std::span<PackChannel> channels);

// The callers' 32 records; the input files they hold are closed when the set goes.
class PackChannelSet {
public:
    PackChannelSet() = default;
    ~PackChannelSet() { ClosePackChannelFiles(m_channels); }
    PackChannelSet(const PackChannelSet&) = delete;
    PackChannelSet& operator=(const PackChannelSet&) = delete;

    PackChannel& operator[](std::size_t i) { return m_channels.at(i); }
    std::span<PackChannel> Channels() { return m_channels; }

private:
    std::array<PackChannel, kMaxPackChannels> m_channels{};
};

// The pack's output, opened for writing as bytes; closed when the holder goes.
class PackOutputFile {
public:
    PackOutputFile() = default;
    ~PackOutputFile() { Close(); }
    PackOutputFile(const PackOutputFile&) = delete;
    PackOutputFile& operator=(const PackOutputFile&) = delete;

    // Creates the output for name, which takes that name when it is closed (a file
    // already there stays until then); reports "Cannot open %s" and returns false
    // when it cannot.
    bool Open(const std::string& name);
    std::FILE* File() const { return m_file.File(); }
    // Names the output; false when bytes still buffered could not be written. With
    // onlyWhole such an output is dropped instead.
    bool Close(bool onlyWhole = false);
    // Closes without naming the output: a failed pack leaves none.
    void Remove();

private:
    StdioTargetFile m_file;
    bool m_open = false;
};
