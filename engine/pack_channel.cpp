/*
 * Opens the inputs of a multi-channel pack and holds its output until it is named. An opened
 * channel carries its file's size as the bytes left, which the packer counts down to find the end.
 * The output takes its name on Close, so a pack to be dropped must call Remove first.
 */
#include "engine/pack_channel.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "platform/build_variant.h"
#include "platform/mmio.h"
#include "platform/warning.h"

namespace {

void ReportCannotOpen(const std::string& name) {
    ReportWarning(("Cannot open " + name).c_str());
}

} // namespace

bool PackChannel::Open(const char* name, std::uint32_t fileType, PackTermination termination,
                       std::uint16_t length) {
    m_name = name ? name : "";
    MmioHandle file = OpenMmioFile(m_name, MMIO_READ | MMIO_ALLOCBUF);
    if (!file) {
        ReportCannotOpen(m_name);
        return false;
    }
    // The count of bytes left is 32 bits wide; a larger file (far beyond any disc)
    // would otherwise be packed cut short without a word.
    const std::int64_t size = file->Size();
    if (size < 0 || size > std::numeric_limits<std::uint32_t>::max()) {
        file.reset();
        ReportWarning((m_name + " is too large to pack").c_str());
        return false;
    }
    // The records' owner (a PackChannelSet) closes it after the pack.
    m_file = file.release();
    m_bytes_left = static_cast<std::uint32_t>(size);
    m_file_type = fileType;
    m_end_wanted = length;
    m_termination = termination;
    // An empty file copies too: its first step writes one sector without file data, marked as end
    // of file.
    m_state = PackState::Copying;
    return true;
}

PackFileType PackInputType(const PackChannel& channel) {
    // The same number reads differently here: 0 is a video file as a flag, but a subheader file as
    // a type.
    if (CurrentBuild().packSubHeaderFlag)
        return channel.m_file_type ? PackFileType::SubheaderFile : PackFileType::VideoFile;
    return static_cast<PackFileType>(channel.m_file_type);
}

void ClosePackChannelFiles(std::span<PackChannel> channels) {
    for (PackChannel& channel : channels) {
        mmioClose(channel.m_file);
        // Cleared so that a second pass, such as PackChannelSet's destructor after an explicit
        // close, does not close the file again.
        channel.m_file = nullptr;
    }
}

bool PackOutputFile::Open(const std::string& name) {
    Remove();
    if (!m_file.Create(name)) {
        ReportCannotOpen(name);
        return false;
    }
    m_open = true;
    return true;
}

bool PackOutputFile::Close(bool onlyWhole) {
    // After an earlier Close or Remove, the destructor's call ends here.
    if (!std::exchange(m_open, false))
        return true;
    if (onlyWhole && !m_file.Flush()) {
        m_file.Discard();
        return false;
    }
    return m_file.Commit();
}

void PackOutputFile::Remove() {
    m_open = false;
    m_file.Discard();
}
