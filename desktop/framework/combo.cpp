/*
 * Fills combo box lists and sets their selection with the box's signals blocked, so that only the
 * user's changes reach handlers. Both refill overloads end in one template, which adds each text
 * through ComboAddSorted or appends it, and a prefix match is selected through ComboSelectIndex.
 */
#include "desktop/framework/combo.h"

#include <QSignalBlocker>

namespace {

QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

int ComboAddSorted(QComboBox* combo, std::string_view text) {
    const QSignalBlocker block(combo);
    const QString entry = Q(text);
    // The scan relies on the entries being in order already. Adding "b" to "a", "B", "c" passes
    // "a" and "B", stops at "c" and inserts at 2.
    int index = 0;
    // After the equal entries already there, as a sorted list box inserts.
    while (index < combo->count() &&
           QString::compare(combo->itemText(index), entry, Qt::CaseInsensitive) <= 0)
        ++index;
    combo->insertItem(index, entry);
    return index;
}

namespace {
template <typename Text> int Refill(QComboBox* combo, std::span<const Text> texts, bool sorted) {
    const QSignalBlocker block(combo);
    combo->clear();
    for (const Text& text : texts) {
        if (sorted)
            ComboAddSorted(combo, text);
        else
            combo->addItem(Q(text));
    }
    // Qt can make the first entry added to an empty box current by itself, so the selection is
    // cleared after the adding, not before.
    combo->setCurrentIndex(-1);
    return static_cast<int>(texts.size());
}
} // namespace

int ComboRefill(QComboBox* combo, std::span<const std::string> texts, bool sorted) {
    return Refill(combo, texts, sorted);
}
int ComboRefill(QComboBox* combo, std::span<const char* const> texts, bool sorted) {
    return Refill(combo, texts, sorted);
}

bool ComboSelectPrefix(QComboBox* combo, std::string_view text) {
    const QString prefix = Q(text);
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).startsWith(prefix, Qt::CaseInsensitive)) {
            ComboSelectIndex(combo, i);
            return true;
        }
    }
    return false;
}

std::string ComboSelectedText(const QComboBox* combo) {
    const int index = combo->currentIndex();
    return index < 0 ? std::string() : combo->itemText(index).toStdString();
}

void ComboSelectIndex(QComboBox* combo, int index) {
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(index);
}
