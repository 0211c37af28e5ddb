/*
 * Lays out three radio buttons with OK and Cancel, and ties the checked button to m_file_type
 * through DoDataExchange.
 */
#include "desktop/pack/file_type_dlg.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>

#include "desktop/framework/data_exchange.h"
#include "desktop/framework/form_builder.h"

namespace {
// Must equal the size of m_types in the header, which the loop below fills.
constexpr int kFileTypes = 3;
}

// A type outside 0 to 2, such as -1 or 7, becomes 0 here, so the value always names one of the
// buttons.
CFileTypeDlg::CFileTypeDlg(int fileType, QWidget* parent)
    : CDialog(parent), m_file_type(fileType >= 0 && fileType < kFileTypes ? fileType : 0) {
    setWindowTitle(QStringLiteral("File Type"));
    const FormBuilder form(this, 171, 68, "Arial");
    auto* group = new QButtonGroup(this);
    const std::array<const char*, kFileTypes> labels{"Subheader file", "Movie file (without sound)",
                                                     "Data file"};
    for (int i = 0; i < kFileTypes; ++i) {
        auto* radio = form.Place(new QRadioButton(QString::fromUtf8(labels[i]), this), 10,
                                 10 + 16 * i, 100, 10);
        group->addButton(radio);
        // A button's position in m_types is its file type, so the order of the labels must not
        // change on its own.
        m_types[static_cast<std::size_t>(i)] = radio;
    }
    QPushButton* ok = form.Button("OK", 118, 8, 46, 14);
    QPushButton* cancel = form.Button("Cancel", 118, 26, 46, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CFileTypeDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CFileTypeDlg::OnCancel);
}

void CFileTypeDlg::DoDataExchange(CDataExchange& dx) {
    dx.Radio(m_types, m_file_type);
}
