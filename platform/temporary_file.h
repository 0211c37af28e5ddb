#pragma once
// A file a job keeps only while it runs. Where the file system allows it has no name
// at all, so that nothing is left of it even when the program is killed; it is then
// opened again by Path() (a name under /proc/self/fd). Elsewhere its name is unique
// to the run (the stem, a dash, six random characters, the extension), and it is
// created exclusively, so two runs in one directory never share one and no existing
// file is ever taken over; it is removed when the object goes, and also when the
// program is ended by SIGINT or SIGTERM while it exists (unless the program handles
// those signals itself).

#include <string>

class TemporaryFile {
public:
    // Creates the file, empty, in directory ("" for the current one; else ending in
    // a separator). Created() tells whether that worked.
    TemporaryFile(const std::string& directory, const std::string& stem,
                  const std::string& extension);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool Created() const { return !m_path.empty(); }
    // The name that opens the file, for reading or for writing in place.
    const std::string& Path() const { return m_path; }
    // Removes the file now (whatever lies under its name: a file renamed onto it too).
    void Remove();

private:
    std::string m_path;
    int m_fd = -1;   // an unnamed file, kept while it is used
    int m_slot = -1; // a named one, removed on a signal
};
