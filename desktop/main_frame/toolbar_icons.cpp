/*
 * Paints each tool bar image on a transparent 16 by 15 pixmap and the program icon on a 32 by 32
 * one, so no image files are needed. ToolBarIcon picks the drawing by command id in Drawn, which
 * paints the edit and file glyphs itself and leaves the window commands to WindowGlyph.
 * Coordinates are pixels from the top left.
 */
#include "desktop/main_frame/toolbar_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "desktop/framework/command_ids.h"

namespace {

constexpr int kWidth = 16;
constexpr int kHeight = 15;

QPixmap Blank() {
    QPixmap pixmap(kWidth, kHeight);
    // A new pixmap's contents are undefined until it is filled.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// With a one-pixel pen the outline reaches x + w and y + h, so a sheet covers w + 1 by h + 1
// pixels. The pen and brush stay changed for the caller.
void Page(QPainter& p, int x, int y, int w, int h) {
    p.setPen(QColor(40, 40, 40));
    p.setBrush(Qt::white);
    p.drawRect(x, y, w, h);
}

// A window command: a small frame with its letters.
QPixmap WindowGlyph(const char* letters, QColor colour) {
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setPen(QColor(40, 40, 40));
    p.setBrush(colour);
    p.drawRect(0, 0, kWidth - 1, kHeight - 1);
    // fillRect draws no outline, so this title strip covers exactly rows 1 to 3 inside the frame,
    // and the letters get the rows from 4 down.
    p.fillRect(1, 1, kWidth - 2, 3, QColor(0, 0, 128));
    QFont font = p.font();
    // A size in pixels keeps the letters fitting the fixed pixmap whatever the screen's
    // resolution.
    font.setPixelSize(9);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 4, kWidth, kHeight - 4), Qt::AlignCenter, QString::fromLatin1(letters));
    return pixmap;
}

// An id without a case yields a fully transparent image, so a new tool bar button needs a case
// here.
QPixmap Drawn(int id) {
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    switch (id) {
    case command::kFileNew:
        Page(p, 3, 1, 9, 12);
        break;
    case command::kFileOpen:
        p.setPen(QColor(90, 60, 0));
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(1, 4, 13, 9);
        p.drawRect(1, 2, 5, 2);
        break;
    case command::kEditCut:
        // No brush is set, and a painter starts without one, so the two handles stay hollow.
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(4, 1, 10, 9);
        p.drawLine(11, 1, 5, 9);
        p.drawEllipse(1, 9, 4, 4);
        p.drawEllipse(10, 9, 4, 4);
        break;
    case command::kEditCopy:
        Page(p, 1, 1, 8, 9);
        // Drawn second, its white fill hides the corner of the sheet behind it.
        Page(p, 6, 4, 8, 9);
        break;
    case command::kEditPaste:
        p.setPen(QColor(90, 60, 0));
        p.setBrush(QColor(200, 150, 80));
        p.drawRect(1, 2, 10, 12);
        Page(p, 6, 5, 8, 9);
        break;
    case command::kAppAbout:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 160));
        p.drawEllipse(1, 0, 14, 14);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, kWidth, kHeight), Qt::AlignCenter, QStringLiteral("?"));
        break;
    case command::kConversion:
        return WindowGlyph("C", QColor(220, 235, 255));
    case command::kVideoSound:
        return WindowGlyph("VS", QColor(220, 255, 220));
    case command::kMultiChannel:
        return WindowGlyph("M", QColor(255, 240, 210));
    case command::kKovaParameters:
        return WindowGlyph("K", QColor(240, 240, 240));
    case command::kQMatrix:
        return WindowGlyph("Q", QColor(240, 240, 240));
    case command::kXaParameters:
        return WindowGlyph("XA", QColor(240, 240, 240));
    default:
        break;
    }
    return pixmap;
}

} // namespace

QIcon ToolBarIcon(int commandId) {
    return QIcon(Drawn(commandId));
}

QIcon ProgramIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 30, 90));
    p.drawRoundedRect(1, 4, 30, 24, 4, 4);
    p.setBrush(Qt::white);
    // Film perforations at x = 4, 10, 16, 22 and 28; the last ends at 31, the body's right edge.
    for (int x = 4; x < 30; x += 6) {
        p.drawRect(x, 6, 3, 3);
        p.drawRect(x, 23, 3, 3);
    }
    QPainterPath v;
    v.moveTo(9, 11);
    v.lineTo(16, 21);
    v.lineTo(23, 11);
    p.setPen(QPen(QColor(250, 200, 60), 3));
    // drawPath also fills an open path, so the white brush left from above would turn the V into a
    // solid triangle.
    p.setBrush(Qt::NoBrush);
    p.drawPath(v);
    return QIcon(pixmap);
}
