#pragma once
// Lays out a form as its dialog template does: every control at a place given in
// dialog units of the form's font, so the form follows the real font metrics.

#include <array>
#include <span>

#include "desktop/framework/dialog_units.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QAbstractButton;
class QWidget;

class FormBuilder {
public:
    // Gives form its font and its fixed size of width x height units.
    FormBuilder(QWidget* form, int width, int height, const char* fontName = "MS Sans Serif");

    const DialogUnits& Units() const { return m_units; }

    template <class Widget> Widget* Place(Widget* widget, int x, int y, int w, int h) const {
        widget->setGeometry(m_units.Rect(x, y, w, h));
        return widget;
    }
    QGroupBox* Box(const char* title, int x, int y, int w, int h) const;
    QLabel* Label(const char* text, int x, int y, int w, int h) const;
    QCheckBox* Check(const char* text, int x, int y, int w, int h) const;
    // A check box that titles a group box: it covers the frame line behind it.
    QCheckBox* TitleCheck(const char* text, int x, int y, int w, int h) const;
    QPushButton* Button(const char* text, int x, int y, int w, int h) const;
    QLineEdit* Edit(int x, int y, int w) const;
    // A drop-down list of items (kept in alphabetical order when sorted), with no
    // entry selected.
    QComboBox* Combo(std::span<const char* const> items, bool sorted, int x, int y, int w) const;
    // Two radio buttons that exclude each other and no other button of the form.
    std::array<QAbstractButton*, 2> Radios(const std::array<const char*, 2>& labels, int x0, int y0,
                                           int x1, int y1, int w) const;

private:
    QWidget* m_form;
    DialogUnits m_units;
};
