#include "desktop/text_view/view_file_pager.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <sys/types.h>

namespace {

// The most rows the viewer counts (its scroll range is an int); a file with more
// shows its first rows only.
constexpr int kMaxRows = INT_MAX - kViewFileBlockRows;
// The cache always holds at least the two blocks that a window of up to 50 rows
// needs.
constexpr int kMinCachedBlocks = 2;

int BlocksFor(int visible) {
    return std::max(kMinCachedBlocks, (visible + kViewFileBlockRows - 1) / kViewFileBlockRows + 1);
}

} // namespace

// Reads rows from a file through its own buffer, with 64-bit offsets. A carriage
// return before a line feed belongs to the line end, as a text file reads.
class ViewFilePager::Reader {
public:
    explicit Reader(std::FILE* file) : m_file(file), m_buffer(1 << 16) {}
    ~Reader() { std::fclose(m_file); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    std::int64_t Tell() const { return m_start + static_cast<std::int64_t>(m_pos); }

    bool Seek(std::int64_t offset) {
        m_start = offset;
        m_pos = m_length = 0;
        return ::fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) == 0;
    }

    // One row into text; endsLine tells whether its line ends with it. False at
    // the end of the file.
    bool ReadRow(std::string& text, bool& endsLine) {
        text.clear();
        endsLine = false;
        while (text.size() < kViewFileRowBytes) {
            if (m_pos == m_length && !Fill())
                break;
            const char* from = m_buffer.data() + m_pos;
            const std::size_t room = std::min(m_length - m_pos, kViewFileRowBytes - text.size());
            const void* feed = std::memchr(from, '\n', room);
            const std::size_t take =
                feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - from) : room;
            text.append(from, take);
            m_pos += take;
            if (feed) {
                ++m_pos;
                endsLine = true;
                break;
            }
        }
        if (!endsLine && text.empty() && AtEnd())
            return false;
        if (!endsLine) {
            // A row that is full as its line ends is still that line's last row.
            if (Peek(0) == '\n') {
                ++m_pos;
                endsLine = true;
            } else if (Peek(0) == '\r' && Peek(1) == '\n') {
                m_pos += 2;
                endsLine = true;
                return true;
            } else if (AtEnd()) {
                endsLine = true;
            }
        }
        if (endsLine && !text.empty() && text.back() == '\r')
            text.pop_back();
        return true;
    }

private:
    bool AtEnd() { return m_pos == m_length && !Fill(); }

    // The byte ahead of the read position, or -1 at the end of the file.
    int Peek(std::size_t ahead) {
        while (m_pos + ahead >= m_length)
            if (!Fill())
                return -1;
        return static_cast<unsigned char>(m_buffer[m_pos + ahead]);
    }

    // Reads more, keeping what has not been read yet.
    bool Fill() {
        if (m_pos > 0) {
            std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_length - m_pos);
            m_start += static_cast<std::int64_t>(m_pos);
            m_length -= m_pos;
            m_pos = 0;
        }
        const std::size_t got =
            std::fread(m_buffer.data() + m_length, 1, m_buffer.size() - m_length, m_file);
        m_length += got;
        return got > 0;
    }

    std::FILE* m_file;
    std::vector<char> m_buffer;
    std::int64_t m_start = 0; // file offset of m_buffer[0]
    std::size_t m_pos = 0;
    std::size_t m_length = 0;
};

ViewFilePager::ViewFilePager() : m_cache(kMinCachedBlocks * kViewFileBlockRows) {}

ViewFilePager::~ViewFilePager() = default;

bool ViewFilePager::SetFile(const std::string& path) {
    m_file.reset();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    m_file = std::make_unique<Reader>(file);
    return true;
}

void ViewFilePager::BuildLineIndex(const RowWidth& widthOf) {
    m_lines = 0;
    m_widest = 0;
    m_top = 0;
    m_offsets.clear();
    m_first_lines.clear();
    m_block_reads = 0;
    m_split_lines = false;
    std::fill(m_cache.begin(), m_cache.end(), ViewFileLine{});
    if (!m_file || !m_file->Seek(0))
        return;
    m_offsets.push_back(0);
    m_first_lines.push_back(0);
    std::string row;
    bool endsLine = false;
    int line = 0;
    while (m_lines < kMaxRows && m_file->ReadRow(row, endsLine)) {
        m_widest = std::max(m_widest, widthOf(row));
        ++m_lines;
        if (endsLine)
            ++line;
        else
            m_split_lines = true;
        if (m_lines % kViewFileBlockRows == 0) {
            m_offsets.push_back(m_file->Tell());
            m_first_lines.push_back(line);
        }
    }
    m_block = 0;
    Refill();
    m_block_reads = 0;
}

bool ViewFilePager::LoadBlock(int block) {
    if (block < 0 || block >= BlockCount() || !m_file)
        return false;
    ++m_block_reads;
    m_file->Seek(m_offsets[static_cast<std::size_t>(block)]);
    const int cacheRows = static_cast<int>(m_cache.size());
    int line = m_first_lines[static_cast<std::size_t>(block)];
    const int first = block * kViewFileBlockRows;
    const int last = std::min(first + kViewFileBlockRows, m_lines);
    std::string text;
    bool endsLine = false;
    for (int row = first; row < last && m_file->ReadRow(text, endsLine); ++row) {
        ViewFileLine& entry = m_cache[static_cast<std::size_t>(row % cacheRows)];
        entry.text = text;
        entry.fileLine = line;
        if (endsLine)
            ++line;
    }
    return true;
}

void ViewFilePager::SetVisible(int visible) {
    m_visible = std::max(visible, 1);
    const int blocks = BlocksFor(m_visible);
    if (blocks != CachedBlocks()) {
        m_cache.assign(static_cast<std::size_t>(blocks * kViewFileBlockRows), ViewFileLine{});
        m_block = m_top / kViewFileBlockRows;
        Refill();
        return;
    }
    KeepViewCached();
}

int ViewFilePager::MoveTo(int row) {
    const int limited = std::min(row, m_lines - 1);
    const int top = limited > 0 ? limited : 0;
    const int moved = m_top - top;
    m_top = top;
    if (moved != 0)
        KeepViewCached();
    return moved;
}

void ViewFilePager::KeepViewCached() {
    const int blocks = CachedBlocks();
    const int lo = m_block * kViewFileBlockRows;
    const int hi = lo + blocks * kViewFileBlockRows - 1;
    const int bottom = m_top + m_visible - 1;
    const bool topIn = lo <= m_top && m_top <= hi;
    const bool bottomIn = lo <= bottom && bottom <= hi;
    if (topIn && bottomIn)
        return;
    if (!topIn && !bottomIn) {
        m_block = m_top / kViewFileBlockRows;
        Refill();
    } else if (bottomIn) { // the view moved above the cache
        while (m_top < m_block * kViewFileBlockRows)
            LoadBlock(--m_block);
    } else { // the view moved below the cache
        while (bottom > (m_block + blocks) * kViewFileBlockRows - 1)
            LoadBlock(m_block++ + blocks);
    }
}

void ViewFilePager::Refill() {
    for (int k = 0; k < CachedBlocks(); ++k)
        LoadBlock(m_block + k);
}

int ViewFilePager::RowOfLine(int line) {
    if (line <= 0 || m_first_lines.empty())
        return 0;
    if (!m_split_lines)
        return std::min(line, m_lines);
    // From the last index entry that starts in an earlier line, count rows up to
    // the line's first one.
    const auto from = std::lower_bound(m_first_lines.begin(), m_first_lines.end(), line);
    const std::size_t entry = static_cast<std::size_t>(from - m_first_lines.begin()) - 1;
    int row = static_cast<int>(entry) * kViewFileBlockRows;
    int current = m_first_lines[entry];
    if (!m_file || !m_file->Seek(m_offsets[entry]))
        return row;
    std::string text;
    bool endsLine = false;
    while (current < line && row < m_lines && m_file->ReadRow(text, endsLine)) {
        ++row;
        if (endsLine)
            ++current;
    }
    return row;
}

const ViewFileLine& ViewFilePager::Row(int row) const {
    return m_cache[static_cast<std::size_t>(row) % m_cache.size()];
}
