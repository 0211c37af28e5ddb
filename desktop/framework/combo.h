#pragma once
// Combo boxes as the forms use them. Sorted lists keep their entries in
// alphabetical order (case-insensitive) whatever order they are added in; a refill
// leaves no entry selected; a selection by text picks the first entry that begins
// with the text. None of these calls emits a signal: the forms' handlers react to
// the user's changes only (connect them to QComboBox::activated).

#include <QComboBox>
#include <span>
#include <string>
#include <string_view>

// Inserts text at its sorted place; returns its index.
int ComboAddSorted(QComboBox* combo, std::string_view text);
// Empties the list and adds texts (sorted when sorted is set); returns the count.
int ComboRefill(QComboBox* combo, std::span<const std::string> texts, bool sorted = true);
int ComboRefill(QComboBox* combo, std::span<const char* const> texts, bool sorted = true);
// Selects the first entry beginning with text (case-insensitive, so an empty text
// matches the first entry); false, with the selection left as it was, when none
// does.
bool ComboSelectPrefix(QComboBox* combo, std::string_view text);
// The selected entry's text; "" when nothing is selected.
std::string ComboSelectedText(const QComboBox* combo);
// Selects index (-1 for none) without signals.
void ComboSelectIndex(QComboBox* combo, int index);
