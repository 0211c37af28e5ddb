/*
 * Turns a list of prompt fields into one grid row each and keeps, beside each row's control, a
 * closure that reads it back as text. The constructor only reads the fields; the caller's values
 * change when TakeValues runs the closures by index. Every branch of the row loop therefore has to
 * push exactly one closure and one control, or later values would land in the wrong fields.
 */
#include "desktop/framework/prompt_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "media/prompts.h"

namespace {

QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Compares the whole caption, case included; a caption that matches none of the three also gets a
// Cancel button.
bool HasOkOnly(std::string_view caption) {
    return caption == "Width & Height" || caption == CPcmDlg::kCaption ||
           caption == "AVI Parameters";
}

} // namespace

PromptDialog::PromptDialog(std::string_view caption, const std::vector<PromptField>& fields,
                           QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(Q(caption));
    auto* layout = new QVBoxLayout(this);
    if (caption == "AVI Parameters") {
        // What the file will hold.
        layout->addWidget(new QLabel(QStringLiteral("Uncompressed"), this));
        layout->addWidget(new QLabel(QStringLiteral("24bit Direct Color"), this));
    }
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    int row = 0;
    for (const PromptField& field : fields) {
        if (field.label == CPcmDlg::kChannelsLabel) {
            // Only a value equal to kMono starts on mono; any other text starts on stereo, so one
            // of the two is checked from the outset.
            auto* stereo = new QRadioButton(QString::fromUtf8(CPcmDlg::kStereo), this);
            auto* mono = new QRadioButton(QString::fromUtf8(CPcmDlg::kMono), this);
            auto* group = new QButtonGroup(this);
            group->addButton(stereo);
            group->addButton(mono);
            (field.value == CPcmDlg::kMono ? mono : stereo)->setChecked(true);
            auto* pair = new QHBoxLayout;
            pair->addWidget(stereo);
            pair->addWidget(mono);
            grid->addLayout(pair, row, 1);
            m_values.push_back(
                [mono] { return mono->isChecked() ? CPcmDlg::kMono : CPcmDlg::kStereo; });
            // The stereo button stands for the pair here, while the closure above asks the mono
            // button; exclusivity makes either one enough.
            m_controls.push_back(stereo);
        } else if (field.label == CPcmDlg::kBitsLabel) {
            grid->addWidget(new QLabel(Q(field.label), this), row, 0);
            auto* bits = new QComboBox(this);
            // Editable, so a value outside the list survives: "8" is shown and read back as "8"
            // though the list offers only 16.
            bits->setEditable(true);
            bits->addItem(QStringLiteral("16"));
            bits->setEditText(Q(field.value));
            grid->addWidget(bits, row, 1);
            m_values.push_back([bits] { return bits->currentText().toStdString(); });
            m_controls.push_back(bits);
        } else {
            // This one label is shown in a shorter form, with its unit in a third column; the
            // field's own label stays unchanged.
            const bool frequency = field.label == CPcmDlg::kFrequencyLabel;
            grid->addWidget(
                new QLabel(frequency ? QStringLiteral("Frequency") : Q(field.label), this), row, 0);
            auto* edit = new QLineEdit(Q(field.value), this);
            grid->addWidget(edit, row, 1);
            if (frequency)
                grid->addWidget(new QLabel(QStringLiteral("KHz"), this), row, 2);
            m_values.push_back([edit] { return edit->text().toStdString(); });
            m_controls.push_back(edit);
        }
        ++row;
    }
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setDefault(true);
    if (!HasOkOnly(caption))
        buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Stops at the shorter of the two lists: with three fields and two closures the third field keeps
// its value.
void PromptDialog::TakeValues(std::vector<PromptField>& fields) const {
    for (std::size_t i = 0; i < fields.size() && i < m_values.size(); ++i)
        fields[i].value = m_values[i]();
}
