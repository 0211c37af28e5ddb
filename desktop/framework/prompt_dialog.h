#pragma once
// The small parameter dialogs that the core asks through the prompt service:
// "Width & Height", "PCM" and "AVI Parameters" with their own controls and one OK
// button (closing the dialog or Escape cancels), and a plain form of labelled
// edits with OK and Cancel for any other.

#include <QDialog>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui_services.h"

class PromptDialog : public QDialog {
    Q_OBJECT
public:
    PromptDialog(std::string_view caption, const std::vector<PromptField>& fields,
                 QWidget* parent = nullptr);

    // The values as the controls hold them, in the fields' order.
    void TakeValues(std::vector<PromptField>& fields) const;
    // The control of field index (a line edit, an editable combo, or the first
    // radio button of a choice), so that a test can fill it.
    QWidget* FieldControl(std::size_t index) const { return m_controls.at(index); }

private:
    std::vector<std::function<std::string()>> m_values;
    std::vector<QWidget*> m_controls;
};
