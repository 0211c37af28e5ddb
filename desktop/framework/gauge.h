#pragma once
// The progress bar that the job forms and the Script window lend to the engine
// for one job: a sunken one-pixel frame, and inside a two-pixel margin the filled
// part in the highlight colour and the rest in the menu colour, both taken when the
// gauge is made.

#include <QBrush>
#include <QRect>
#include <QWidget>

#include "engine/conv_engine.h"

class CGauge : public QWidget, public JobGauge {
    Q_OBJECT
public:
    CGauge();
    ~CGauge() override;

    // Remembers rect and shows the gauge there as a child of parent.
    bool Create(const QRect& rect, QWidget* parent);
    // Stores both ends; the position is not clamped again, nothing repaints.
    bool SetRange(int min, int max) override;
    // Clamps pos into the range (min when min > max); false when it was outside.
    // Nothing repaints: the caller invalidates.
    bool SetPos(int pos) override;
    // Repaints when the picture changes: a job calls this after every step, and
    // most steps move the bar by less than a pixel.
    void Invalidate() override;
    bool Move(const QRect& rect);

    // Where a form's gauge goes: as wide as its caption line, from 5 to 15 pixels
    // below it (both in the same coordinates).
    static QRect RectBelow(const QRect& caption);

    int Pos() const { return m_pos; }
    int Min() const { return m_min; }
    int Max() const { return m_max; }
    const QRect& Rect() const { return m_rect; }

    // Width of the filled part of a gauge w pixels wide: (pos - min) * (w - 6) /
    // (max - min), in floating point and truncated; 0 when min equals max.
    static int BarWidth(int pos, int min, int max, int width);

    QBrush m_bar_brush;
    QBrush m_back_brush;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The bar's width in the picture last asked for; -1 when only the frame shows
    // (the ends are equal), -2 before the first.
    int PaintedBar() const;

    QRect m_rect;
    int m_painted_bar = -2;
    int m_pos = 0;
    int m_min = 0;
    int m_max = 0;
};
