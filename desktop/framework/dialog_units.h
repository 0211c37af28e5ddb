#pragma once
// Forms are laid out in dialog units, as their templates give them: a horizontal
// unit is a quarter of the form font's average character width, a vertical unit an
// eighth of its height. The pixels follow the real font, so no layout depends on a
// fixed pixel size.

#include <QFont>
#include <QRect>
#include <QSize>
#include <string_view>

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int X(int units) const;
    int Y(int units) const;
    QRect Rect(int x, int y, int width, int height) const;
    QSize Size(int width, int height) const;

    int BaseX() const { return m_base_x; }
    int BaseY() const { return m_base_y; }

private:
    int m_base_x;
    int m_base_y;
};

// The fonts the forms name by their Windows names: the fixed-pitch ones become the
// system's fixed font, every other the system's general font.
QFont FormFont(std::string_view windowsName);
