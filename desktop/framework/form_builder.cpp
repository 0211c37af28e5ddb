/*
 * Creates the controls as children of one form and sets their geometry through Place, which
 * converts dialog units to pixels. Qt deletes children with their parent, so callers may keep the
 * returned pointers only while the form lives and need not free them.
 */
#include "desktop/framework/form_builder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "desktop/framework/combo.h"

namespace {
constexpr int kControlHeight = 12;
// Used for the radio buttons; Button takes its height from the caller.
constexpr int kButtonHeight = 10;
} // namespace

// The comma expression sets the font before m_units is built from it. Done in the body, that would
// come too late, and the units would follow the form's earlier font.
FormBuilder::FormBuilder(QWidget* form, int width, int height, const char* fontName)
    : m_form(form), m_units((form->setFont(FormFont(fontName)), form->font())) {
    form->setFixedSize(m_units.Size(width, height));
}

QGroupBox* FormBuilder::Box(const char* title, int x, int y, int w, int h) const {
    auto* box = Place(new QGroupBox(QString::fromUtf8(title), m_form), x, y, w, h);
    box->lower(); // behind the controls it frames
    return box;
}

QLabel* FormBuilder::Label(const char* text, int x, int y, int w, int h) const {
    return Place(new QLabel(QString::fromUtf8(text), m_form), x, y, w, h);
}

QCheckBox* FormBuilder::Check(const char* text, int x, int y, int w, int h) const {
    return Place(new QCheckBox(QString::fromUtf8(text), m_form), x, y, w, h);
}

QCheckBox* FormBuilder::TitleCheck(const char* text, int x, int y, int w, int h) const {
    QCheckBox* box = Check(text, x, y, w, h);
    box->setAutoFillBackground(true);
    // This replaces the size that Place gave, so of the four numbers only x and y last.
    box->adjustSize(); // no wider than its text, so the frame line shows on
    return box;
}

QPushButton* FormBuilder::Button(const char* text, int x, int y, int w, int h) const {
    auto* button = Place(new QPushButton(QString::fromUtf8(text), m_form), x, y, w, h);
    // In a dialog, an auto-default button would answer Enter whenever it has the focus; this
    // leaves Enter to a button made the default explicitly.
    button->setAutoDefault(false);
    return button;
}

QLineEdit* FormBuilder::Edit(int x, int y, int w) const {
    return Place(new QLineEdit(m_form), x, y, w, kControlHeight);
}

QComboBox* FormBuilder::Combo(std::span<const char* const> items, bool sorted, int x, int y,
                              int w) const {
    auto* combo = Place(new QComboBox(m_form), x, y, w, kControlHeight);
    ComboRefill(combo, items, sorted);
    return combo;
}

std::array<QAbstractButton*, 2> FormBuilder::Radios(const std::array<const char*, 2>& labels,
                                                    int x0, int y0, int x1, int y1, int w) const {
    // Radio buttons with the same parent exclude each other by default. A group of their own
    // confines that to this pair, so a form can hold several pairs.
    auto* group = new QButtonGroup(m_form);
    std::array<QAbstractButton*, 2> radios{
        Place(new QRadioButton(QString::fromUtf8(labels[0]), m_form), x0, y0, w, kButtonHeight),
        Place(new QRadioButton(QString::fromUtf8(labels[1]), m_form), x1, y1, w, kButtonHeight)};
    for (QAbstractButton* radio : radios)
        group->addButton(radio);
    return radios;
}
