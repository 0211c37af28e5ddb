/*
 * DoModal fills the controls before OnInitDialog, which can therefore adjust them, and OnOK closes
 * the dialog only when the saving exchange succeeds.
 */
#include "desktop/framework/dialog.h"

#include "desktop/framework/data_exchange.h"
#include "desktop/framework/desktop_services.h"
#include "platform/ui_services.h"

CDialog::CDialog(QWidget* parent) : QDialog(parent) {}

int CDialog::DoModal() {
    UpdateData(false);
    OnInitDialog();
    return DesktopUi().ExecModal(*this) == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CDialog::UpdateData(bool save) {
    CDataExchange dx(this, save);
    DoDataExchange(dx);
    return !dx.Failed();
}

void CDialog::OnOK() {
    if (UpdateData(true))
        accept();
}

void CDialog::OnCancel() {
    // Called by its qualified name, since the overridden reject would come straight back here
    // without end.
    QDialog::reject();
}

void CDialog::reject() {
    OnCancel();
}
