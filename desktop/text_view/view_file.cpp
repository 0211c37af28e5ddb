/*
 * Paints a text file from the rows that m_pager keeps in its cache; vertical positions are row
 * numbers and horizontal ones are pixels. SetFile must come before Create, which measures the
 * font, indexes the file with those measurements and lets Layout turn the row count and widest row
 * into scroll ranges. Scrolling by the user or by ScrollToLine ends in MoveToRow and MoveToX,
 * which limit the position, store it and write it back to the scroll bar. Highlights are kept as
 * file lines and matched to rows during painting.
 */
#include "desktop/text_view/view_file.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kFontPixels = 14;
constexpr int kTabColumns = 4;

// ASCII that a fixed-pitch font gives one advance a character (control characters
// included; a carriage return takes no room).
bool IsPlainAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return c < 0x80 && c != '\r'; });
}

// Calls segment(text, x) for every stretch between tabs, with the x where it
// starts; returns the x after the last one. Stops sit every four average
// character widths: the first ten as given to the drawing, the rest alike.
// Positions are fractional, as the font places its glyphs.
template <typename Advance, typename Segment>
qreal WalkTabbed(std::string_view row, qreal tabWidth, Advance advance, Segment segment) {
    qreal x = 0;
    for (;;) {
        const std::size_t tab = row.find('\t');
        const std::string_view piece = row.substr(0, tab);
        if (!piece.empty()) {
            segment(piece, x);
            x += advance(piece);
        }
        // A trailing tab still counts towards the width: the next pass finds an empty row and
        // returns the x of the stop.
        if (tab == std::string_view::npos)
            return x;
        // With stops 32 apart, x = 40 moves to 64, and so does x = 32, since a tab always
        // advances. The 1e-6 makes an x that rounding left just under 32 count as 32; otherwise
        // that tab would have almost no width.
        if (tabWidth > 0)
            x = (std::floor(x / tabWidth + 1e-6) + 1) * tabWidth;
        row.remove_prefix(tab + 1);
    }
}

QString RowText(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace

// The highlight colours are read once, so a later palette change does not reach them.
CViewFile::CViewFile()
    : m_hl_back(QGuiApplication::palette().color(QPalette::Highlight)),
      m_hl_text(QGuiApplication::palette().color(QPalette::HighlightedText)) {}

bool CViewFile::SetFile(const char* path) {
    m_has_file = path && m_pager.SetFile(path);
    return m_has_file;
}

bool CViewFile::Create(const QRect& rect, QWidget* parent) {
    setParent(parent);
    setObjectName(QStringLiteral("CViewFile"));
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setGeometry(rect);

    m_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_font.setPixelSize(kFontPixels);
    m_font.setWeight(QFont::Normal);
    const QFontMetrics metrics(m_font);
    m_line_height = metrics.height();
    m_char_width = metrics.averageCharWidth();
    const QFontMetricsF exact(m_font);
    // Zero means the font is not fixed-pitch and makes Advance measure the text itself.
    m_fixed_advance =
        QFontInfo(m_font).fixedPitch() ? exact.horizontalAdvance(QLatin1Char('x')) : 0;
    m_tab_width = kTabColumns * exact.averageCharWidth();
    for (int i = 0; i < kViewFileTabStops; ++i)
        m_tabs[static_cast<std::size_t>(i)] = qRound((i + 1) * m_tab_width);

    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(std::max(m_char_width, 1));
    // RowWidth needs the tab width and advance set above, and Layout needs the row count and
    // widest row found here.
    if (m_has_file)
        m_pager.BuildLineIndex([this](std::string_view row) { return RowWidth(row); });
    Layout();
    show();
    return true;
}

qreal CViewFile::Advance(std::string_view piece) const {
    // Plain text in a fixed-pitch font needs no shaping: the index pass measures
    // every row of a file that may be huge.
    if (m_fixed_advance > 0 && IsPlainAscii(piece))
        return static_cast<qreal>(piece.size()) * m_fixed_advance;
    return QFontMetricsF(m_font).horizontalAdvance(RowText(piece));
}

int CViewFile::RowWidth(std::string_view row) const {
    // Rounded up so that the scroll range covers a row's last partial pixel: 100.2 becomes 101.
    return static_cast<int>(std::ceil(WalkTabbed(
        row, m_tab_width, [this](std::string_view piece) { return Advance(piece); },
        [](std::string_view, qreal) {})));
}

bool CViewFile::SetHighlight(int first, int last) {
    m_hl_first = first;
    m_hl_last = last;
    viewport()->update();
    return true;
}

bool CViewFile::ClearHighlight() {
    return SetHighlight(-1, -1);
}

bool CViewFile::ScrollToLine(int line) {
    // A long line may take several rows, so the pager translates the line to its first row; MoveTo
    // then limits it to the last row.
    MoveToRow(m_pager.RowOfLine(line));
    return true;
}

// The row must be in the pager's cache, because Row does not check. The rows of one long line
// share its number and light up together.
bool CViewFile::RowHighlighted(int row) const {
    const int line = m_pager.Row(row).fileLine;
    return m_hl_first <= line && line <= m_hl_last && line >= 0;
}

// The vertical bar is settled first because it narrows the text area: if 400 pixels shrink to 384,
// a row of 390 now needs the horizontal bar, which in turn reduces the height.
void CViewFile::Layout() {
    const QRect inner = contentsRect();
    m_client_w = inner.width();
    m_client_h = inner.height();
    const int rows = m_pager.Rows();
    if (rows > 1) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_client_w = viewport()->width();
        verticalScrollBar()->setRange(0, rows - 1);
    } else {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    if (m_pager.Widest() > m_client_w) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_client_h = viewport()->height();
        horizontalScrollBar()->setRange(0, m_pager.Widest() - m_client_w);
    } else {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // The line height is zero until Create has measured the font.
    if (m_line_height != 0) {
        m_page = m_client_h / m_line_height;
        // One more than the whole rows that fit, for the row cut off at the bottom: 500 pixels at
        // 17 a row hold 29, so 30 are kept ready.
        m_pager.SetVisible(m_page + 1);
    }
    m_hpage = m_client_w;
    verticalScrollBar()->setPageStep(std::max(m_page, 1));
    horizontalScrollBar()->setPageStep(std::max(m_hpage, 1));
}

void CViewFile::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    Layout();
}

// The distances are ignored because the two functions work out their own from the stored position.
void CViewFile::scrollContentsBy(int, int) {
    MoveToRow(verticalScrollBar()->value());
    MoveToX(horizontalScrollBar()->value());
}

void CViewFile::MoveToRow(int row) {
    // The pager moves before the bar is set: setValue can call back through scrollContentsBy,
    // which then finds the row already reached and stops. Going from row 10 to 13 gives -3, which
    // shifts the picture up three rows.
    const int moved = m_pager.MoveTo(row);
    verticalScrollBar()->setValue(m_pager.Top());
    if (moved != 0)
        viewport()->scroll(0, moved * m_line_height);
}

void CViewFile::MoveToX(int x) {
    // With a widest row of 1000 and a client width of 384, x stops at 616; when the rows fit, it
    // is 0.
    const int limited = std::min(x, m_pager.Widest() - m_client_w);
    const int xpos = limited > 0 ? limited : 0;
    const int moved = m_xpos - xpos;
    m_xpos = xpos;
    horizontalScrollBar()->setValue(m_xpos);
    if (moved != 0)
        viewport()->scroll(moved, 0);
}

void CViewFile::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Qt::white);
    painter.setFont(m_font);
    painter.translate(-m_xpos, 0);
    const QFontMetrics metrics(m_font);
    const int count = std::min(m_pager.Visible(), m_pager.Rows() - m_pager.Top());
    for (int i = 0; i < count; ++i) {
        const int row = m_pager.Top() + i;
        const bool lit = RowHighlighted(row);
        const int y = i * m_line_height;
        // Starts at m_xpos to cancel the translation, so the bar spans the visible width however
        // far the text is scrolled.
        if (lit)
            painter.fillRect(QRect(m_xpos, y, m_client_w, m_line_height), m_hl_back);
        painter.setPen(lit ? m_hl_text : QColor(Qt::black));
        WalkTabbed(
            m_pager.Row(row).text, m_tab_width,
            [this](std::string_view piece) { return Advance(piece); },
            [&](std::string_view piece, qreal x) {
                // drawText takes the baseline, hence the ascent added to the row's top.
                painter.drawText(QPointF(x, y + metrics.ascent()), RowText(piece));
            });
    }
}
