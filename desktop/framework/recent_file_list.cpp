/*
 * Holds the recent paths in memory, newest at index 0, and moves them to and from the ini file on
 * request. ReadList replaces what is in memory, while Add and Remove change memory alone, so a
 * change lasts only if WriteList follows. ReadList and Add both keep the list within m_size.
 */
#include "desktop/framework/recent_file_list.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "platform/build_variant.h"

CRecentFileList::CRecentFileList(std::filesystem::path iniFile, std::size_t size)
    : m_ini(std::move(iniFile)), m_size(size) {}

namespace {

// Also strips the carriage return that getline leaves on files with CRLF line ends.
std::string_view Trimmed(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Keys count from 1: index 0 is File1.
std::string KeyOf(std::size_t index) {
    return "File" + std::to_string(index + 1);
}

} // namespace

void CRecentFileList::ReadList() {
    // One slot for each allowed key lets the lines come in any order; a repeated key keeps its
    // last value, and a number above m_size matches no slot.
    m_entries.assign(m_size, std::string());
    std::ifstream in(m_ini, std::ios::binary);
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        const std::string_view text = Trimmed(line);
        if (text.starts_with('[')) {
            inSection = text == std::string("[") + kSection + "]";
            continue;
        }
        // Only the first equals sign splits the line, so File1=/a=b.str gives the path /a=b.str.
        const std::size_t equals = text.find('=');
        if (!inSection || equals == std::string_view::npos)
            continue;
        const std::string_view key = Trimmed(text.substr(0, equals));
        for (std::size_t i = 0; i < m_size; ++i)
            if (key == KeyOf(i))
                m_entries[i] = std::string(Trimmed(text.substr(equals + 1)));
    }
    // Closes the gaps: with only File1 and File3 present, they become entries 0 and 1.
    std::erase(m_entries, std::string());
}

bool CRecentFileList::WriteList() const {
    std::error_code ec;
    std::filesystem::create_directories(m_ini.parent_path(), ec);
    std::ofstream out(m_ini, std::ios::binary | std::ios::trunc);
    out << '[' << kSection << "]\n";
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        out << KeyOf(i) << '=' << m_entries[i] << '\n';
    // Pushes buffered text out now, so that a failed write shows in the stream state returned
    // below.
    out.flush();
    return static_cast<bool>(out);
}

void CRecentFileList::Add(const std::string& path) {
    if (path.empty())
        return;
    // Erasing first means that adding a path again to a full list drops nothing else.
    std::erase(m_entries, path);
    m_entries.insert(m_entries.begin(), path);
    if (m_entries.size() > m_size)
        m_entries.resize(m_size);
}

void CRecentFileList::Remove(std::size_t index) {
    if (index < m_entries.size())
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
}

// A variable that is set but empty counts as unset; with neither set, the path is relative to the
// current directory.
std::filesystem::path DefaultIniFile() {
    std::filesystem::path base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        base = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".config";
    else
        base = ".config";
    // Each build keeps its own list: vantrel's files are not tovix's.
    const std::string program = CurrentBuild().programName;
    return base / program / (program + ".ini");
}
