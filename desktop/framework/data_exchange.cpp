/*
 * Moves values between a form's fields and its widgets, in the one direction fixed when the
 * exchange is built. Integers of every type travel as long long through ExchangeInteger, and
 * doubles go through DoubleChecked. A refused value goes to Fail, which sets m_failed; the later
 * bindings test that flag first and return without touching control or field.
 */
#include "desktop/framework/data_exchange.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <algorithm>
#include <cstdio>

#include "desktop/framework/combo.h"
#include "platform/number_text.h"
#include "platform/ui_services.h"

namespace {

std::string TextOf(const QLineEdit* edit) {
    return edit->text().toStdString();
}

// Equal text is left alone because setText would move the cursor to the end and clear the edit's
// undo history.
void Show(QLineEdit* edit, const std::string& value) {
    const QString text = QString::fromStdString(value);
    if (edit->text() == text)
        return;
    const QSignalBlocker block(edit);
    edit->setText(text);
}

} // namespace

namespace {
// A form's number may stand between blanks and carry one '+'.
std::string_view FormNumberText(std::string_view text) {
    // Blanks go first, so that a plus behind them is found: " +5" becomes "5". Just one plus is
    // taken off, and "++5" reaches the parser as "+5".
    text = TrimBlanks(text);
    if (text.starts_with('+'))
        text.remove_prefix(1);
    return text;
}
} // namespace

std::optional<long long> ParseFormInteger(std::string_view text) {
    return ParseWholeInteger(FormNumberText(text));
}

std::optional<double> ParseFormDouble(std::string_view text) {
    return ParseWholeNumber(FormNumberText(text));
}

std::string FormatFormDouble(double value) {
    char text[40];
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3. The longest result,
    // with sign, point and exponent, fits well within the 40 characters.
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

std::string CDataExchange::IntRangeMessage(long long min, long long max) {
    return "Please enter an integer between " + std::to_string(min) + " and " +
           std::to_string(max) + ".";
}

std::string CDataExchange::DoubleRangeMessage(double min, double max) {
    return "Please enter a number between " + FormatFormDouble(min) + " and " +
           FormatFormDouble(max) + ".";
}

CDataExchange::CDataExchange(QWidget* owner, bool saveAndValidate)
    : m_owner(owner), m_save(saveAndValidate) {}

void CDataExchange::Fail(QWidget* control, const std::string& message) {
    // The flag is set before the box opens, so the exchange already counts as failed while the box
    // is up. The focus moves after the box has closed, and an edit's text is selected so that
    // typing replaces it.
    m_failed = true;
    Ui().MessageBox(m_owner ? m_owner->window() : nullptr, message, kCaption,
                    MB_OK | MB_ICONEXCLAMATION);
    control->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->selectAll();
}

void CDataExchange::Text(QLineEdit* edit, std::string& value) {
    if (m_failed)
        return;
    if (m_save)
        value = TextOf(edit);
    else
        Show(edit, value);
}

void CDataExchange::Text(QLabel* label, std::string& value) {
    if (m_failed)
        return;
    if (m_save)
        value = label->text().toStdString();
    else if (label->text() != QString::fromStdString(value))
        label->setText(QString::fromStdString(value));
}

bool CDataExchange::ExchangeInteger(QLineEdit* edit, long long& v, long long typeMin,
                                    long long typeMax, bool isUnsigned, Range range) {
    if (!m_save) {
        // An unsigned 64-bit value above the long long range arrives here as a negative number.
        // The cast back restores it: -1 shows as 18446744073709551615. Returning false tells
        // IntChecked to leave the field alone.
        Show(edit, isUnsigned && v < 0 ? std::to_string(static_cast<unsigned long long>(v))
                                       : std::to_string(v));
        return false;
    }
    const char* notAValue = isUnsigned ? kNotAPositiveInteger : kNotAnInteger;
    const std::optional<long long> read = ParseFormInteger(TextOf(edit));
    // A negative entry for an unsigned field is refused before the range is looked at, so "-1"
    // with a range of 0 to 10 gets the positive-integer message and not the range message.
    if (!read || (isUnsigned && *read < 0)) {
        Fail(edit, notAValue);
        return false;
    }
    // The caller's range is cut to what the field's type holds, so the narrowing cast in
    // IntChecked cannot change the number. For a signed 8-bit field and a range of 0 to 200, high
    // becomes 127.
    const long long low = range ? std::max(range->first, typeMin) : typeMin;
    const long long high = range ? std::min(range->second, typeMax) : typeMax;
    if (*read < low || *read > high) {
        Fail(edit, range ? IntRangeMessage(range->first, range->second) : notAValue);
        return false;
    }
    v = *read;
    return true;
}

void CDataExchange::Double(QLineEdit* edit, double& value) {
    DoubleChecked(edit, value, std::nullopt);
}

void CDataExchange::Double(QLineEdit* edit, double& value, double min, double max) {
    DoubleChecked(edit, value, std::pair{min, max});
}

void CDataExchange::DoubleChecked(QLineEdit* edit, double& value,
                                  std::optional<std::pair<double, double>> range) {
    if (m_failed)
        return;
    if (!m_save) {
        Show(edit, FormatFormDouble(value));
        return;
    }
    const std::optional<double> read = ParseFormDouble(TextOf(edit));
    if (!read) {
        Fail(edit, kNotANumber);
        return;
    }
    if (range && (*read < range->first || *read > range->second)) {
        Fail(edit, DoubleRangeMessage(range->first, range->second));
        return;
    }
    value = *read;
}

void CDataExchange::Check(QAbstractButton* box, int& value) {
    if (m_failed)
        return;
    if (m_save) {
        value = box->isChecked() ? 1 : 0;
    } else {
        const QSignalBlocker block(box);
        // Any value but zero ticks the box, so a field holding 5 comes back from a save as 1.
        box->setChecked(value != 0);
    }
}

void CDataExchange::Radio(std::span<QAbstractButton* const> group, int& index) {
    if (m_failed)
        return;
    if (m_save) {
        index = -1;
        for (std::size_t i = 0; i < group.size(); ++i)
            if (group[i]->isChecked())
                index = static_cast<int>(i);
        return;
    }
    for (std::size_t i = 0; i < group.size(); ++i) {
        QAbstractButton* button = group[i];
        const QSignalBlocker block(button);
        // An exclusive group cannot uncheck its checked button by itself.
        QButtonGroup* exclusive = button->group();
        const bool wasExclusive = exclusive && exclusive->exclusive();
        if (wasExclusive)
            exclusive->setExclusive(false);
        // Buttons outside a QButtonGroup can still exclude each other through their parent, and Qt
        // then refuses to uncheck the checked one. Both kinds of exclusion are therefore off while
        // the state is set, which lets an index of -1 clear the whole group. Afterwards
        // auto-exclusion is on just for buttons without a group.
        button->setAutoExclusive(false);
        button->setChecked(static_cast<int>(i) == index);
        button->setAutoExclusive(!exclusive);
        if (wasExclusive)
            exclusive->setExclusive(true);
    }
}

void CDataExchange::ComboText(QComboBox* combo, std::string& value) {
    if (m_failed)
        return;
    if (combo->isEditable()) {
        if (m_save) {
            value = combo->currentText().toStdString();
        } else if (!ComboSelectPrefix(combo, value)) {
            const QSignalBlocker block(combo);
            combo->setEditText(QString::fromStdString(value));
        }
        return;
    }
    if (m_save)
        value = ComboSelectedText(combo);
    else
        ComboSelectPrefix(combo, value);
}

void CDataExchange::ComboIndex(QComboBox* combo, int& index) {
    if (m_failed)
        return;
    // An index past the end, such as 5 in a list of 3, shows as no selection.
    if (m_save)
        index = combo->currentIndex();
    else
        ComboSelectIndex(combo, index < combo->count() ? index : -1);
}
