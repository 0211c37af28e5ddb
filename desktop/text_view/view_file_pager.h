#pragma once
// The text viewer's file, paged. One pass over the file records where every 50th
// row starts and how wide the widest row is; afterwards only a few blocks of 50
// rows stay in memory, and moving the first row shown loads the neighbouring
// block when the view leaves the cached range. Nothing here draws: the widget
// measures rows through the width function it hands to the index pass.
//
// A row is a file line, or a piece of one: a line longer than kViewFileRowBytes
// continues on the next row. Every row knows the file line it belongs to, so the
// script's line numbers (which count line feeds) still name the right rows.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kViewFileBlockRows = 50;
// Longest row; the index pass and the block loader split lines alike.
inline constexpr std::size_t kViewFileRowBytes = 1023;

// One cached row.
struct ViewFileLine {
    std::string text; // the row's bytes, without its line end
    int fileLine = -1;
};

class ViewFilePager {
public:
    using RowWidth = std::function<int(std::string_view row)>;

    ViewFilePager();
    ~ViewFilePager();
    ViewFilePager(const ViewFilePager&) = delete;
    ViewFilePager& operator=(const ViewFilePager&) = delete;

    // Opens the file for reading; false when it cannot be opened (the pager then
    // shows nothing).
    bool SetFile(const std::string& path);
    // Counts the rows, records the offset of every 50th and the widest row's width,
    // then fills the cache from the top.
    void BuildLineIndex(const RowWidth& widthOf);
    // Reads block k into its place in the cache; false for a block the index does
    // not have.
    bool LoadBlock(int block);

    // Rows drawn per paint. The cache grows to hold them however tall the window.
    void SetVisible(int visible);
    // Makes row the first row shown (limited to the rows there are) and loads what
    // the new view needs. Returns the old first row minus the new one.
    int MoveTo(int row);
    // The first row of a file line; past the last line, the row count.
    int RowOfLine(int line);

    // A cached row: any row from Top() to Top() + Visible() - 1 that exists.
    const ViewFileLine& Row(int row) const;

    int Rows() const { return m_lines; }
    int Widest() const { return m_widest; }
    int Top() const { return m_top; }
    int Visible() const { return m_visible; }
    int Block() const { return m_block; }
    int CachedBlocks() const { return static_cast<int>(m_cache.size()) / kViewFileBlockRows; }
    std::size_t IndexEntries() const { return m_offsets.size(); }
    std::int64_t IndexOffset(std::size_t entry) const { return m_offsets.at(entry); }
    // Blocks read from the file since the index was built.
    int BlockReads() const { return m_block_reads; }

private:
    class Reader;

    void KeepViewCached();
    void Refill();
    int BlockCount() const { return static_cast<int>(m_offsets.size()); }

    std::unique_ptr<Reader> m_file;
    int m_lines = 0;
    int m_widest = 0;
    int m_top = 0;
    int m_visible = 10;
    int m_block = 0;
    int m_block_reads = 0;
    bool m_split_lines = false; // some line takes more than one row
    // Entry k: where row 50 k starts in the file, and the file line it belongs to.
    std::vector<std::int64_t> m_offsets;
    std::vector<int> m_first_lines;
    // Row r lives in entry r mod the cache size; the cache holds blocks m_block on.
    std::vector<ViewFileLine> m_cache;
};
