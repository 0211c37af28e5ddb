/*
 * Edits the play-back rate and the script log settings directly in CVantrelApp. The handlers use
 * UpdateData(true) to read the controls into the settings and UpdateData(false) to show the
 * settings again. The log name and its browse button are usable only while the log flag is set.
 */
#include "desktop/main_frame/general_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/vantrel_app.h"
#include "desktop/framework/data_exchange.h"
#include "desktop/framework/desktop_services.h"

namespace {
constexpr const char* kLogFilter = "log file (*.log)|*.log|Any (*.*)|*.*||";
constexpr double kMaxPlayFps = 60.0;
} // namespace

CGeneralDlg::CGeneralDlg(CVantrelApp& app, QWidget* parent)
    : CDialog(parent), m_log_name(new QLineEdit(this)), m_fps(new QLineEdit(this)),
      m_log_check(new QCheckBox(QStringLiteral("Script Log File :"), this)),
      m_browse(new QPushButton(QStringLiteral("..."), this)), m_app(app) {
    setWindowTitle(QStringLiteral("General Setting"));
    m_fps->setAlignment(Qt::AlignRight);
    // Push buttons in a Qt dialog are auto-default; without this, Enter could open the file dialog
    // instead of confirming.
    m_browse->setAutoDefault(false);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Video Play Back Frame Rate :"), this), 0, 0);
    grid->addWidget(m_fps, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("fps"), this), 0, 2);
    grid->addWidget(m_log_check, 1, 0);
    grid->addWidget(m_log_name, 1, 1);
    grid->addWidget(m_browse, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CGeneralDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &CGeneralDlg::OnCancel);
    // clicked comes from the user and not from setChecked, so showing the settings does not set
    // off OnLogCheck.
    connect(m_log_check, &QCheckBox::clicked, this, &CGeneralDlg::OnLogCheck);
    connect(m_browse, &QPushButton::clicked, this, &CGeneralDlg::OnBrowse);
}

void CGeneralDlg::DoDataExchange(CDataExchange& dx) {
    dx.Text(m_log_name, m_app.m_log_file);
    dx.Double(m_fps, m_app.m_play_fps, 0.0, kMaxPlayFps);
    dx.Check(m_log_check, m_app.m_log_on);
}

void CGeneralDlg::OnInitDialog() {
    EnableLogControls();
}

void CGeneralDlg::EnableLogControls() {
    // Follows the setting, not the check box, so OnLogCheck has to exchange first.
    m_log_name->setEnabled(m_app.m_log_on != 0);
    m_browse->setEnabled(m_app.m_log_on != 0);
}

void CGeneralDlg::OnLogCheck() {
    UpdateData(true);
    EnableLogControls();
}

void CGeneralDlg::OnBrowse() {
    const std::optional<std::string> path = DesktopUi().GetSaveFileName(this, kLogFilter);
    if (!path)
        return;
    // Reads the controls first, so that a rate just typed survives the UpdateData(false) below.
    // The path is stored after it, or the field's old text would replace it.
    UpdateData(true);
    m_app.m_log_file = *path;
    UpdateData(false);
}
