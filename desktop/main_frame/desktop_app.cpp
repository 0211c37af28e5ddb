/*
 * Ties the document templates, the main window and the application-wide commands together. The
 * constructor builds the templates, but they get their MDI area only in InitInstance, which must
 * therefore run before a window is opened. Commands arrive by id through OnCommand and
 * OnUpdateCommand; files go through OpenDocumentFile, which looks for an open document before it
 * picks a template. The single-instance windows share OpenSingleton, and the table entry it fills
 * also decides whether their commands are enabled.
 */
#include "desktop/main_frame/desktop_app.h"

#include <QDialogButtonBox>
#include <QMdiArea>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <filesystem>

#include "desktop/framework/child_frame.h"
#include "desktop/framework/desktop_services.h"
#include "desktop/framework/document.h"
#include "desktop/framework/qt_ui_services.h"
#include "desktop/main_frame/about_dlg.h"
#include "desktop/main_frame/general_dlg.h"
#include "desktop/main_frame/main_frame.h"
#include "platform/regular_file.h"
#include "platform/warning.h"

using namespace command;

namespace {

constexpr const char* kFileOpenFilter =
    "All (*.avi;*.tim;*.rgb;*.yuv;*.bs;*.str;*.wav;*.pcm;*.scr)|"
    "*.avi;*.tim;*.rgb;*.yuv;*.bs;*.str;*.wav;*.pcm;*.scr|avi (*.avi)|*.avi|tim (*.tim)|*.tim|"
    "rgb (*.rgb)|*.rgb|yuv (*.yuv)|*.yuv|bs (*.bs)|*.bs|str (*.str)|*.str|wav (*.wav)|*.wav|"
    "pcm (*.pcm)|*.pcm|script (*.scr)|*.scr|Any (*.*)|*.*||";

} // namespace

CDesktopApp::CDesktopApp(CVantrelApp& app, std::filesystem::path iniFile)
    : m_app(app), m_recent(std::move(iniFile), kRecentFileCount) {
    BuildTemplates();
}

CDesktopApp::~CDesktopApp() {
    // The main window is the warning owner and is destroyed below, so the global pointer to it
    // goes first.
    SetWarningOwner(nullptr);
    // Withdrawn only if the installed services are still the ones made here; a replacement set
    // since then stays. m_ui is null when InitInstance failed or never ran.
    if (m_ui && &Ui() == m_ui.get())
        SetUiServices(nullptr);
    // The windows go before the templates that hold their documents.
    m_main.reset();
}

void CDesktopApp::BuildTemplates() {
    // One template for each row, in table order, so that TemplateIndex can index both WindowTable
    // and m_templates.
    for (const WindowRow& row : WindowTable()) {
        CDocTemplate::DocumentFactory documents;
        if (row.makeDocument)
            documents = row.makeDocument;
        // The frame kind is captured by value, so the factory does not depend on row once the loop
        // has moved on.
        auto& tmpl = m_templates.emplace_back(std::make_unique<CDocTemplate>(
            row.menus, row.strings, row.extensions,
            [kind = row.frame] { return new CChildFrame(kind); }, std::move(documents)));
        tmpl->SetViewFactory(row.makeView);
    }
}

bool CDesktopApp::InitInstance(std::span<const std::string> documents) {
    // Read before the main window is made, because its constructor already fills the menus, the
    // recent files among them.
    m_recent.ReadList();
    m_main = std::make_unique<CMainFrame>(*this);
    // On failure nothing refers to the window yet: the templates, the UI services and the warning
    // owner are connected to it only below.
    if (!m_main->OnCreate()) {
        m_main.reset();
        return false;
    }
    // Must come before the first OpenDocumentFile and before OnConversion, which create their
    // windows through these templates.
    for (auto& tmpl : m_templates)
        tmpl->Attach(m_main->MdiArea(), this,
                     [this](const std::string& path) { AddToRecentFiles(path); });
    m_ui = std::make_unique<QtUiServices>(
        m_main.get(), [this](const std::string& path) { return FindOpenDocument(path); });
    // The services and the warning owner are in place before the documents are opened, so that a
    // failed open can be reported over the main window.
    SetUiServices(m_ui.get());
    SetWarningOwner(m_main.get());
    for (const std::string& path : documents)
        OpenDocumentFile(path); // a file that cannot be opened has been reported
    OnConversion();             // last, so that it is the active window
    m_main->show();
    m_main->UpdateCommandUI();
    return true;
}

void CDesktopApp::ExitInstance() {
    m_recent.WriteList();
}

QWidget* CDesktopApp::MainWindow() {
    return m_main.get();
}

void CDesktopApp::AddToRecentFiles(const std::string& path) {
    m_recent.Add(path);
}

CDocument* CDesktopApp::FindOpenDocument(const std::string& path) {
    // Only the three kinds with documents are searched. Paths are compared as strings, so a
    // relative and an absolute spelling of one file do not match.
    for (DocumentKind kind : {DocumentKind::Video, DocumentKind::Sound, DocumentKind::Script})
        for (CDocument* doc : Template(kind).Documents())
            if (doc->GetPathName() == path) {
                // The first frame stands for the document; one without frames is returned but
                // cannot be raised.
                if (!doc->Frames().empty())
                    doc->Frames().front()->ActivateFrame();
                return doc;
            }
    return nullptr;
}

CDocument* CDesktopApp::OpenDocumentFile(const std::string& path) {
    if (CDocument* open = FindOpenDocument(path))
        return open;
    // Documents are files: a FIFO would hold the open until a writer came, a device
    // such as /dev/zero never end, a directory give nothing. Each is refused at once;
    // a name that is missing is left to the document, whose open then fails.
    if (std::error_code error; std::filesystem::exists(path, error) && !IsRegularFile(path)) {
        ReportWarningText("Cannot open %s", path.c_str());
        return nullptr;
    }
    // The pointers keep the order of m_templates, so the row that ChooseTemplate returns is valid
    // for both.
    std::vector<const CDocTemplate*> table;
    for (const auto& tmpl : m_templates)
        table.push_back(tmpl.get());
    const std::size_t row = ChooseTemplate(table, path, TemplateIndex(DocumentKind::Script));
    return m_templates[row]->OpenDocumentFile(path);
}

void CDesktopApp::OnFileOpen() {
    const std::optional<std::string> path =
        DesktopUi().GetOpenFileName(m_main.get(), kFileOpenFilter);
    // A cancelled dialog empties m_last_path; it does not keep the previous path.
    m_app.m_last_path = path.value_or(std::string());
    if (path)
        OpenDocumentFile(*path);
}

void CDesktopApp::OnFileNew() {
    // The templates that have a new-file name; only the script's has one.
    for (auto& tmpl : m_templates)
        if (tmpl->HasDocuments() && !tmpl->Strings().fileNewName.empty()) {
            // The empty path asks the template for a new document instead of a file.
            tmpl->OpenDocumentFile(std::string());
            return;
        }
}

void CDesktopApp::OnOpenRecentFile(std::size_t index) {
    if (index >= m_recent.Entries().size())
        return;
    // A copy, not a reference: opening can reach AddToRecentFiles, which changes the list behind
    // Entries().
    const std::string path = m_recent.Entries()[index];
    if (!OpenDocumentFile(path))
        m_recent.Remove(index);
}

void CDesktopApp::OpenSingleton(WindowSlot slot) {
    // A reference into the application's window table, so that the assignment below records the
    // frame there.
    CChildFrame*& entry = m_app.Frame(slot);
    // An empty slot gets a new frame, and a taken one is raised if its row has raiseOpen. A row
    // without raiseOpen counts on its slot being free: its command is disabled while the window is
    // open.
    if (!(entry && WindowTable()[TemplateIndex(slot)].raiseOpen)) {
        CChildFrame* frame = Template(slot).CreateNewFrame(nullptr);
        if (!frame)
            return;
        // The frame knows the address of its own entry. SlotIsFree enables the command again only
        // once that entry is null.
        frame->m_slot = &entry;
        entry = frame;
        // Closing the window refreshes the commands. With the main window as receiver, the
        // connection ends when that window is destroyed.
        QObject::connect(frame, &CChildFrame::frameClosed, m_main.get(),
                         &CMainFrame::UpdateCommandUI);
    }
    entry->ActivateFrame();
}

void CDesktopApp::OnConversion() {
    OpenSingleton(WindowSlot::Conversion);
}
void CDesktopApp::OnVideoSound() {
    OpenSingleton(WindowSlot::VideoSound);
}
void CDesktopApp::OnMultiChannel() {
    OpenSingleton(WindowSlot::MultiChannel);
}
void CDesktopApp::OnKovaParameters() {
    OpenSingleton(WindowSlot::KovaParameters);
}
void CDesktopApp::OnXaParameters() {
    OpenSingleton(WindowSlot::XaParameters);
}
void CDesktopApp::OnQMatrix() {
    OpenSingleton(WindowSlot::QMatrix);
}

bool CDesktopApp::SlotIsFree(WindowSlot slot) const {
    return !m_app.m_frames[static_cast<std::size_t>(slot)];
}

void CDesktopApp::OnUpdateConversion(CmdUI& ui) const {
    ui.enabled = SlotIsFree(WindowSlot::Conversion);
}
void CDesktopApp::OnUpdateVideoSound(CmdUI& ui) const {
    ui.enabled = SlotIsFree(WindowSlot::VideoSound);
}
void CDesktopApp::OnUpdateMultiChannel(CmdUI& ui) const {
    ui.enabled = SlotIsFree(WindowSlot::MultiChannel);
}
void CDesktopApp::OnUpdateKovaParameters(CmdUI& ui) const {
    ui.enabled = SlotIsFree(WindowSlot::KovaParameters);
}
void CDesktopApp::OnUpdateXaParameters(CmdUI& ui) const {
    ui.enabled = SlotIsFree(WindowSlot::XaParameters);
}
void CDesktopApp::OnUpdateQMatrix(CmdUI& ui) const {
    ui.enabled = SlotIsFree(WindowSlot::QMatrix);
}

void CDesktopApp::OnGeneralSetting() {
    // The dialog writes into m_app while it is still open, so Cancel needs these copies. A setting
    // added to its exchange needs one here too.
    const std::string logFile = m_app.m_log_file;
    const double playFps = m_app.m_play_fps;
    const int logOn = m_app.m_log_on;
    CGeneralDlg dialog(m_app, m_main.get());
    if (dialog.DoModal() != IDOK) {
        m_app.m_log_file = logFile;
        m_app.m_play_fps = playFps;
        m_app.m_log_on = logOn;
        return;
    }
    // Zero lies within the dialog's range of 0 to 60, so it is refused here. Only the rate goes
    // back: with 15 before and 0 entered, OK leaves 15 and keeps the new log settings.
    if (m_app.m_play_fps == 0.0) {
        ReportWarning("0 fps is invalid\n");
        m_app.m_play_fps = playFps;
    }
}

void CDesktopApp::OnAppAbout() {
    CAboutDlg dialog(m_main.get());
    dialog.DoModal();
}

QPrinter& CDesktopApp::Printer() {
    // Made on first use and then shared, so that the choice made in Print Setup holds for later
    // users of the printer.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>();
    return *m_printer;
}

void CDesktopApp::OnFilePrintSetup() {
    QPrintDialog dialog(&Printer(), m_main.get());
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    // It chooses the printer and prints nothing: it confirms with OK, not "Print".
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("OK"));
    DesktopUi().ExecModal(dialog);
}

bool CDesktopApp::OnCommand(int id) {
    switch (id) {
    case kFileNew:
        OnFileNew();
        return true;
    case kFileOpen:
        OnFileOpen();
        return true;
    case kFilePrintSetup:
        OnFilePrintSetup();
        return true;
    case kConversion:
        OnConversion();
        return true;
    case kVideoSound:
        OnVideoSound();
        return true;
    case kMultiChannel:
        OnMultiChannel();
        return true;
    case kKovaParameters:
        OnKovaParameters();
        return true;
    case kXaParameters:
        OnXaParameters();
        return true;
    case kQMatrix:
        OnQMatrix();
        return true;
    case kGeneralSetting:
        OnGeneralSetting();
        return true;
    case kAppAbout:
        OnAppAbout();
        return true;
    // Dispatch asks the application last, so false here means that no target handled the id.
    default:
        return false;
    }
}

bool CDesktopApp::OnUpdateCommand(int id, CmdUI& ui) {
    switch (id) {
    case kConversion:
        OnUpdateConversion(ui);
        return true;
    case kVideoSound:
        OnUpdateVideoSound(ui);
        return true;
    case kMultiChannel:
        OnUpdateMultiChannel(ui);
        return true;
    case kKovaParameters:
        OnUpdateKovaParameters(ui);
        return true;
    case kXaParameters:
        OnUpdateXaParameters(ui);
        return true;
    case kQMatrix:
        OnUpdateQMatrix(ui);
        return true;
    // Claimed with ui left as it came. Without these cases QueryCommand would find no target for
    // the ids and disable them, so a new command needs an entry here as well as in OnCommand.
    case kFileNew:
    case kFileOpen:
    case kFilePrintSetup:
    case kGeneralSetting:
    case kAppAbout:
        return true;
    default:
        return false;
    }
}
