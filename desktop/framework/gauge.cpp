/*
 * Keeps a position in a range and paints it as a bar. SetRange and SetPos only store numbers;
 * Invalidate then works out the bar's width in pixels and asks for a repaint if it differs from
 * the one last asked for. Both that check and paintEvent rely on BarWidth.
 */
#include "desktop/framework/gauge.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

CGauge::CGauge()
    : m_bar_brush(palette().color(QPalette::Highlight)),
      m_back_brush(palette().color(QPalette::Base)) {
    setObjectName(QStringLiteral("CGauge"));
    setWindowTitle(QStringLiteral("CGauge"));
}

CGauge::~CGauge() = default;

bool CGauge::Create(const QRect& rect, QWidget* parent) {
    m_rect = rect;
    setParent(parent);
    setGeometry(rect);
    show();
    return true;
}

bool CGauge::SetRange(int min, int max) {
    m_min = min;
    m_max = max;
    return true;
}

bool CGauge::SetPos(int pos) {
    const bool inside = m_min <= pos && pos <= m_max;
    // std::clamp requires min <= max, so a reversed range is handled apart. With 0 to 10, a pos of
    // 12 is stored as 10 and the call returns false.
    m_pos = m_min > m_max ? m_min : std::clamp(pos, m_min, m_max);
    return inside;
}

int CGauge::PaintedBar() const {
    // Equal ends give -1 rather than 0, because an empty bar still paints its background and must
    // count as a different picture.
    return m_max == m_min ? -1 : BarWidth(m_pos, m_min, m_max, m_rect.width());
}

void CGauge::Invalidate() {
    const int bar = PaintedBar();
    if (bar == m_painted_bar)
        return;
    m_painted_bar = bar;
    update();
}

bool CGauge::Move(const QRect& rect) {
    m_rect = rect;
    setGeometry(rect);
    update();
    return true;
}

QRect CGauge::RectBelow(const QRect& caption) {
    // bottom() is the last row inside a QRect, hence the + 1. A caption ending at row 29 puts the
    // gauge on rows 35 to 44.
    return QRect(QPoint(caption.left(), caption.bottom() + 1 + 5),
                 QPoint(caption.right(), caption.bottom() + 1 + 15 - 1));
}

int CGauge::BarWidth(int pos, int min, int max, int width) {
    if (max == min)
        return 0;
    // With range 0 to 200 and width 106, positions 50 and 51 both give 25 after truncation, so
    // that step needs no repaint.
    const double bar =
        (static_cast<double>(pos) - min) * (width - 6) / (static_cast<double>(max) - min);
    // A position left outside a range set later still paints inside the gauge.
    return static_cast<int>(std::clamp(std::trunc(bar), 0.0, std::max(width - 6, 0) * 1.0));
}

void CGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = m_rect.width();
    const int h = m_rect.height();
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    painter.setPen(shadow);
    painter.drawLine(0, 0, w - 1, 0);
    painter.drawLine(0, 0, 0, h - 1);
    painter.setPen(light);
    painter.drawLine(0, h - 1, w - 1, h - 1);
    painter.drawLine(w - 1, 0, w - 1, h - 1);
    if (m_max == m_min)
        return;
    const int bar = BarWidth(m_pos, m_min, m_max, w);
    painter.fillRect(QRect(QPoint(3, 3), QPoint(3 + bar - 1, h - 3 - 1)), m_bar_brush);
    painter.fillRect(QRect(QPoint(3 + bar, 3), QPoint(w - 3 - 1, h - 3 - 1)), m_back_brush);
}
