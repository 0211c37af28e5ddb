#pragma once
// The recent-file list of the File menu: the last documents opened or saved,
// newest first, kept in the program's ini file between runs, named after the
// program (tovix, vantrel):
//     $XDG_CONFIG_HOME/tovix/tovix.ini (else ~/.config/tovix/tovix.ini)
//     [Recent File List]
//     File1=...
// written by our own code, since Qt's INI writer would escape the section name.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

class CRecentFileList {
public:
    static constexpr const char* kSection = "Recent File List";

    CRecentFileList(std::filesystem::path iniFile, std::size_t size);

    // Reads the entries; a missing or unreadable file gives an empty list.
    void ReadList();
    // Writes the section (and nothing else); false when the file cannot be written.
    bool WriteList() const;

    // Puts path first; an equal entry (exact comparison: names are case-sensitive)
    // moves up instead of appearing twice, and the oldest falls off the end.
    void Add(const std::string& path);
    void Remove(std::size_t index);

    const std::vector<std::string>& Entries() const { return m_entries; }
    const std::filesystem::path& IniFile() const { return m_ini; }

private:
    std::filesystem::path m_ini;
    std::size_t m_size;
    std::vector<std::string> m_entries;
};

// The running build's ini file under the user's configuration directory.
std::filesystem::path DefaultIniFile();
