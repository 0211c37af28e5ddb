#pragma once
// A read-only, scrolling view of a text file of any length, for scripts too large
// for the Script window's editor. It never holds the whole file (see
// ViewFilePager). While a script runs, the Script window marks the running
// statement's lines in it and scrolls them into view.
//
// Lines here are the file's lines as the script run counts them (line feeds, from
// 0); a line longer than the viewer's row width takes several rows.

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <array>
#include <string_view>

#include "desktop/text_view/view_file_pager.h"

class QPaintEvent;
class QResizeEvent;

inline constexpr int kViewFileTabStops = 10;

class CViewFile : public QAbstractScrollArea {
public:
    CViewFile();

    // Opens the file shown; false when it cannot be read (the viewer is then empty).
    bool SetFile(const char* path);
    // Becomes a visible child of parent at rect, measures the font, indexes the
    // file and loads its first blocks.
    bool Create(const QRect& rect, QWidget* parent);

    bool SetHighlight(int first, int last);
    bool ClearHighlight();
    // Shows the line as the first line (the last line when it lies beyond).
    bool ScrollToLine(int line);

    // Width in pixels of a row drawn with the tab stops.
    int RowWidth(std::string_view row) const;

    const ViewFilePager& Pager() const { return m_pager; }
    int TopLine() const { return m_pager.Top(); }
    int Page() const { return m_page; }
    int XPos() const { return m_xpos; }
    int LineHeight() const { return m_line_height; }
    int CharWidth() const { return m_char_width; }
    int HighlightFirst() const { return m_hl_first; }
    int HighlightLast() const { return m_hl_last; }
    const std::array<int, kViewFileTabStops>& TabStops() const { return m_tabs; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    qreal Advance(std::string_view piece) const;
    void Layout();
    void MoveToRow(int row);
    void MoveToX(int x);
    bool RowHighlighted(int row) const;

    ViewFilePager m_pager;
    bool m_has_file = false;
    std::array<int, kViewFileTabStops> m_tabs{};
    int m_page = 0;
    int m_line_height = 0;
    int m_xpos = 0;
    int m_char_width = 0;
    qreal m_fixed_advance = 0; // one character's advance when the font is fixed-pitch
    qreal m_tab_width = 0;     // four average character widths
    int m_hpage = 0;
    int m_client_w = 0;
    int m_client_h = 0;
    int m_hl_first = -1;
    int m_hl_last = -1;
    QColor m_hl_back;
    QColor m_hl_text;
    QFont m_font;
};
