#pragma once
// "About Vantrel": the program icon, the version of the running build and the
// rights notice.

#include "desktop/framework/dialog.h"

class CAboutDlg : public CDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // "Vantrel Version 3.4", or the older build's version.
    static QString VersionText();
};
