/*
 * Carries the core's requests to Qt and the answers back. A message box goes from style bits to Qt
 * icon and buttons, runs through DesktopUi().ExecModal, and comes back as an ID value; a prompt
 * runs the same way and returns its values only when accepted. Event pumping is throttled by one
 * pace object that all callers of this service share.
 */
#include "desktop/framework/qt_ui_services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include "desktop/framework/desktop_services.h"
#include "desktop/framework/document.h"
#include "desktop/framework/prompt_dialog.h"

namespace {

// The style packs two choices into one number: the low four bits pick the buttons, the next four
// the icon. MB_YESNOCANCEL, 0x03, lies wholly in the low part and leaves the icon bits at 0.
constexpr unsigned kButtonMask = 0x0F;
constexpr unsigned kIconMask = 0xF0;

QMessageBox::Icon IconOf(unsigned style) {
    switch (style & kIconMask) {
    case MB_ICONSTOP:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons ButtonsOf(unsigned style) {
    switch (style & kButtonMask) {
    case MB_OKCANCEL:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNOCANCEL:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO:
        return QMessageBox::Yes | QMessageBox::No;
    default:
        return QMessageBox::Ok;
    }
}

// The style is needed only when no known button was pressed: a Yes/No box has no cancel answer, so
// closing it counts as No, while a Yes/No/Cancel box gives IDCANCEL.
int ResultOf(QMessageBox::StandardButton button, unsigned style) {
    switch (button) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Cancel:
        return IDCANCEL;
    default: // closed without a button: the box's cancelling answer
        switch (style & kButtonMask) {
        case MB_YESNO:
            return IDNO;
        case MB_OK:
            return IDOK;
        default:
            return IDCANCEL;
        }
    }
}

QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QtUiServices::QtUiServices(QWidget* mainWindow, DocumentLookup lookup)
    : m_main(mainWindow), m_lookup(std::move(lookup)) {}

// The cast checks nothing at run time, so the handle must have been made from a QWidget pointer.
// Without a handle the main window owns the box; m_main turns null by itself once that window is
// destroyed.
QWidget* QtUiServices::Owner(WindowHandle owner) const {
    // The core hands back only the windows we gave it (the warning owner, a form).
    if (owner)
        return static_cast<QWidget*>(owner);
    return m_main;
}

int QtUiServices::MessageBox(WindowHandle owner, std::string_view text, std::string_view caption,
                             unsigned style) {
    // The texts end in a line feed where a console would want one.
    while (text.ends_with('\n'))
        text.remove_suffix(1);
    QMessageBox box(IconOf(style), Q(caption), Q(text), ButtonsOf(style), Owner(owner));
    DesktopUi().ExecModal(box);
    QAbstractButton* clicked = box.clickedButton();
    return ResultOf(clicked ? box.standardButton(clicked) : QMessageBox::NoButton, style);
}

void QtUiServices::PumpMessages() {
    // Jobs call this after every step; the events wait for the pace.
    if (m_pump_pace.Due(JobEventInterval()))
        QCoreApplication::processEvents();
}

// The dialog works on its own controls, so a cancelled prompt leaves the caller's fields as they
// were.
bool QtUiServices::Prompt(std::string_view caption, std::vector<PromptField>& fields) {
    PromptDialog dialog(caption, fields, m_main);
    if (DesktopUi().ExecModal(dialog) != QDialog::Accepted)
        return false;
    dialog.TakeValues(fields);
    return true;
}

// An empty look-up function is allowed and gives the same answer as a path that is not open.
std::optional<OpenDocumentInfo> QtUiServices::FindOpenDocument(const std::string& path) {
    CDocument* doc = m_lookup ? m_lookup(path) : nullptr;
    if (!doc)
        return std::nullopt;
    return doc->Info();
}
