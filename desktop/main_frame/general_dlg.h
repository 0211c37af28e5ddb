#pragma once
// "General Setting": the video viewer's play-back rate and the script log. Its
// exchange writes the settings directly, also before OK (the log check box and
// the browse button exchange at once); OnGeneralSetting puts them back on Cancel.

#include "desktop/framework/dialog.h"

class CVantrelApp;
class QLineEdit;
class QCheckBox;
class QPushButton;

class CGeneralDlg : public CDialog {
    Q_OBJECT
public:
    CGeneralDlg(CVantrelApp& app, QWidget* parent = nullptr);

    // The controls, for the window's own handlers and for tests.
    QLineEdit* m_log_name;  // 1294
    QLineEdit* m_fps;       // 1293
    QCheckBox* m_log_check; // 1295
    QPushButton* m_browse;  // 1296

    void OnLogCheck();
    void OnBrowse();

protected:
    void DoDataExchange(CDataExchange& dx) override;
    void OnInitDialog() override;

private:
    void EnableLogControls();

    CVantrelApp& m_app;
};
