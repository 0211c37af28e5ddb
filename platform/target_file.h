#pragma once
// An output written where no other run can see it, that takes its name only when its
// job ends. It is made in the target's own directory: without a name where the file
// system allows (so that not even SIGKILL leaves anything), else under a name unique
// to the run that SIGINT and SIGTERM remove. Commit renames it onto the target at
// once and whole, so runs that share an output name never mix their bytes: the one
// that ends last leaves its file. Never committed, it leaves nothing, and whatever
// had the target's name before stays. A name that nothing had when the file was made
// is given by one link at the commit, where no other run took it meanwhile.

#include <string>

#include "platform/stdio_file.h"

class TargetFile {
public:
    TargetFile() = default;
    ~TargetFile(); // discards a file not committed
    TargetFile(TargetFile&& other) noexcept;
    TargetFile& operator=(TargetFile&& other) noexcept;
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    // Makes the file, empty, for target. False (errno) when target names something
    // that is not a regular file (EINVAL: a FIFO, a device, a directory; nothing is
    // waited on) or its directory takes no file. A link to a regular file has the file
    // it points to replaced.
    bool Create(const std::string& target);
    bool IsOpen() const { return m_fd >= 0; }
    // Open for reading and writing while the file is pending.
    int Descriptor() const { return m_fd; }
    const std::string& Target() const { return m_target; }
    // A name that opens the pending file again (for reading it back).
    std::string PendingPath() const;

    // Gives the file the target's name, replacing what had it, and closes it. False
    // (errno) when the file could not be closed or named: it is then discarded.
    bool Commit();
    // Closes the file and removes it.
    void Discard();

private:
    std::string m_target;  // the name it takes (a link resolved)
    std::string m_pending; // its own unique name, when it has one
    int m_fd = -1;
    int m_slot = -1;         // m_pending's removal on a signal
    unsigned m_mode = 0;     // permissions to give it, 0 for those it was made with
    bool m_nameFree = false; // nothing had m_target when the file was made
};

// A TargetFile written through a stdio stream.
class StdioTargetFile {
public:
    // As TargetFile::Create; the stream is then open.
    bool Create(const std::string& target);
    std::FILE* File() const { return m_file.get(); }
    // Pushes out what the stream buffers; false when a write failed, now or before.
    bool Flush();
    // Flushes and closes the stream, then names the file: false when a buffered
    // write failed (the file is then named all the same, as far as it got) or the
    // naming did.
    bool Commit();
    void Discard();

private:
    TargetFile m_target;
    StdioFile m_file;
};
