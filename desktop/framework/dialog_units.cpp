/*
 * Turns dialog units into pixels from two base sizes measured once from a font, and maps Windows
 * font names to system fonts.
 */
#include "desktop/framework/dialog_units.h"

#include <QFontDatabase>
#include <QFontMetrics>

namespace {
// Rounds units * base / divisor to the nearest pixel.
int Scale(int units, int base, int divisor) {
    const long long product = static_cast<long long>(units) * base;
    // Halves round away from zero on both sides, as integer division alone would cut them off: 50
    // units at base 7 over 4 are 87.5 and give 88, and -50 units give -88.
    const long long half = divisor / 2;
    return static_cast<int>(product >= 0 ? (product + half) / divisor
                                         : -((-product + half) / divisor));
}
} // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Dividing by 26 and then halving with 1 added rounds the average: a width of 390 gives 15,
    // then 8, for a true 7.5.
    m_base_x = (letters / 26 + 1) / 2; // the average of 52 letters, rounded
    m_base_y = metrics.height();
}

int DialogUnits::X(int units) const {
    return Scale(units, m_base_x, 4);
}
int DialogUnits::Y(int units) const {
    return Scale(units, m_base_y, 8);
}
QRect DialogUnits::Rect(int x, int y, int width, int height) const {
    return {X(x), Y(y), X(width), Y(height)};
}
QSize DialogUnits::Size(int width, int height) const {
    return {X(width), Y(height)};
}

QFont FormFont(std::string_view windowsName) {
    const bool fixed = windowsName.starts_with("Courier") || windowsName == "Fixedsys" ||
                       windowsName == "Terminal";
    return QFontDatabase::systemFont(fixed ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
}
