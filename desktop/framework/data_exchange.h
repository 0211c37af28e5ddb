#pragma once
// Dialog data exchange: a form lists its bindings in order, and one exchange
// either shows the fields in the controls (save false) or takes the controls'
// values into the fields (save true). In a save, the first value that fails its
// check shows the framework's message (a box captioned "Vantrel"), takes the
// focus to its control and stops the exchange: the later fields keep their values.
//
//     void DoDataExchange(CDataExchange& dx) override {
//         dx.Text(m_log_name, app.m_log_file);
//         dx.Double(m_fps, app.m_play_fps, 0.0, 60.0);
//         dx.Check(m_log_check, app.m_log_on);
//     }
//
// Showing a value changes a control only where its text differs and emits no
// signal, so handlers see the user's changes only.

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

class CDataExchange {
public:
    // owner: the form or dialog; its window owns the failure message.
    CDataExchange(QWidget* owner, bool saveAndValidate);

    bool Saving() const { return m_save; }
    bool Failed() const { return m_failed; }

    void Text(QLineEdit* edit, std::string& value);
    void Text(QLabel* label, std::string& value);
    // Integers are checked against the field's type before they are stored, and
    // against [min, max] when a range is given, with the range message.
    template <std::integral T> void Int(QLineEdit* edit, T& value) {
        IntChecked(edit, value, std::nullopt);
    }
    template <std::integral T> void Int(QLineEdit* edit, T& value, long long min, long long max) {
        IntChecked(edit, value, std::pair{min, max});
    }
    void Double(QLineEdit* edit, double& value);
    void Double(QLineEdit* edit, double& value, double min, double max);
    // A check box: 0 or 1.
    void Check(QAbstractButton* box, int& value);
    // A radio group: the index of the checked button, -1 when none is.
    void Radio(std::span<QAbstractButton* const> group, int& index);
    // A drop-down list by text: saving takes the selected entry's text ("" when
    // none); showing selects the first entry that begins with the field's text and
    // leaves the selection as it was when none does. An editable combo saves and
    // shows its edit text.
    void ComboText(QComboBox* combo, std::string& value);
    // A list by index, -1 for none.
    void ComboIndex(QComboBox* combo, int& index);

    // The framework's messages.
    static constexpr const char* kCaption = "Vantrel";
    static constexpr const char* kNotAnInteger = "Please enter an integer.";
    static constexpr const char* kNotAPositiveInteger = "Please enter a positive integer.";
    static constexpr const char* kNotANumber = "Please enter a number.";
    static std::string IntRangeMessage(long long min, long long max);
    static std::string DoubleRangeMessage(double min, double max);

private:
    using Range = std::optional<std::pair<long long, long long>>;

    template <std::integral T> void IntChecked(QLineEdit* edit, T& value, Range range) {
        if (m_failed)
            return;
        long long v = static_cast<long long>(value);
        if (ExchangeInteger(edit, v, static_cast<long long>(std::numeric_limits<T>::min()),
                            LimitMax<T>(), std::is_unsigned_v<T>, range))
            value = static_cast<T>(v);
    }
    template <std::integral T> static long long LimitMax() {
        constexpr auto max = std::numeric_limits<T>::max();
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(long long))
            return std::numeric_limits<long long>::max();
        else
            return static_cast<long long>(max);
    }
    // Shows v (saving false) or reads it; true when v holds a value to store.
    bool ExchangeInteger(QLineEdit* edit, long long& v, long long typeMin, long long typeMax,
                         bool isUnsigned, Range range);
    void DoubleChecked(QLineEdit* edit, double& value, std::optional<std::pair<double, double>>);
    void Fail(QWidget* control, const std::string& message);

    QWidget* m_owner;
    bool m_save;
    bool m_failed = false;
};

// The exchange's number readers, in the C locale: blanks around the number are
// allowed, nothing else.
std::optional<long long> ParseFormInteger(std::string_view text);
std::optional<double> ParseFormDouble(std::string_view text);
// Numbers as the exchange shows them ("%.15g" for doubles).
std::string FormatFormDouble(double value);
