/*
 * Builds the modal About box in the constructor: the icon beside a column of text, with the OK
 * button below. The version line comes from the static VersionText, which needs no dialog
 * instance.
 */
#include "desktop/main_frame/about_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "desktop/main_frame/toolbar_icons.h"
#include "platform/build_variant.h"

CAboutDlg::CAboutDlg(QWidget* parent) : CDialog(parent) {
    setWindowTitle(QStringLiteral("About Vantrel"));
    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon().pixmap(32, 32));
    auto* text = new QVBoxLayout;
    auto* version = new QLabel(VersionText(), this);
    // The object name lets findChild tell this label from the unnamed rights label.
    version->setObjectName(QStringLiteral("version"));
    text->addWidget(version);
    text->addWidget(new QLabel(QStringLiteral("Copyright (C) the Vantrel developers\n"
                                              "All rights reserved."),
                               this));
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // OK is the box's only button, so accepted is the only signal to connect.
    connect(buttons, &QDialogButtonBox::accepted, this, &CAboutDlg::OnOK);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

QString CAboutDlg::VersionText() {
    return QStringLiteral("Vantrel Version ") + QString::fromUtf8(CurrentBuild().aboutVersion);
}
