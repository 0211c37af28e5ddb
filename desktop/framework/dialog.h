#pragma once
// The base of the modal dialogs: DoDataExchange fills the controls before the
// dialog shows, OK takes them back (a refused value keeps the dialog up) and
// Cancel leaves the fields as the last exchange left them.

#include <QDialog>

class CDataExchange;

class CDialog : public QDialog {
    Q_OBJECT
public:
    explicit CDialog(QWidget* parent = nullptr);

    // Exchanges the fields into the controls, runs OnInitDialog and shows the
    // dialog through the desktop services. IDOK or IDCANCEL.
    int DoModal();
    bool UpdateData(bool save);

    // The buttons' handlers, public so that a test can press them.
    virtual void OnOK();
    virtual void OnCancel();

protected:
    virtual void DoDataExchange(CDataExchange& /*dx*/) {}
    virtual void OnInitDialog() {}
    // Escape and the window's close go to OnCancel.
    void reject() override;
};
