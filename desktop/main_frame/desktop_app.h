#pragma once
// The application's desktop half: the templates of the window table, the main window,
// and the commands that belong to no single window (File New and Open, the six
// window commands with their update handlers, General Setting, About, Print
// Setup, the recent-file list). The settings stay in CVantrelApp.
//
// The single-instance windows exist at most once: their frames are made without
// a document and recorded in the application's window table; the commands of the
// open ones are disabled, and only the parameter-window commands bring an open
// window to the front.

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/vantrel_app.h"
#include "desktop/framework/command_ids.h"
#include "desktop/framework/doc_template.h"
#include "desktop/framework/recent_file_list.h"
#include "desktop/framework/window_commands.h"
#include "desktop/window_table.h"

class CMainFrame;
class QPrinter;
class QtUiServices;

class CDesktopApp : public WindowCommands, public CommandTarget {
public:
    static constexpr std::size_t kRecentFileCount = 4;

    explicit CDesktopApp(CVantrelApp& app, std::filesystem::path iniFile = DefaultIniFile());
    ~CDesktopApp() override;
    CDesktopApp(const CDesktopApp&) = delete;
    CDesktopApp& operator=(const CDesktopApp&) = delete;

    // Start-up: the recent-file list, the main window as owner of warnings and dialogs, the
    // documents named on the command line, the Conversion window, the main window
    // shown. False when the main window cannot be made.
    bool InitInstance(std::span<const std::string> documents);
    // At the end: the recent-file list goes back to the ini file.
    void ExitInstance();

    CMainFrame* MainFrame() const { return m_main.get(); }
    CDocTemplate& Template(DocumentKind kind) { return *m_templates[TemplateIndex(kind)]; }
    CDocTemplate& Template(WindowSlot slot) { return *m_templates[TemplateIndex(slot)]; }
    CRecentFileList& RecentFiles() { return m_recent; }

    // WindowCommands
    CVantrelApp& App() override { return m_app; }
    QWidget* MainWindow() override;
    CDocument* OpenDocumentFile(const std::string& path) override;
    void OnFileOpen() override;
    void OnKovaParameters() override;
    void OnXaParameters() override;

    // The open document whose full path equals path (exact, case-sensitive), its
    // window brought to the front; null when none is.
    CDocument* FindOpenDocument(const std::string& path);

    void OnFileNew();
    void OnConversion();
    void OnVideoSound();
    void OnMultiChannel();
    void OnQMatrix();
    void OnUpdateConversion(CmdUI& ui) const;
    void OnUpdateVideoSound(CmdUI& ui) const;
    void OnUpdateMultiChannel(CmdUI& ui) const;
    void OnUpdateKovaParameters(CmdUI& ui) const;
    void OnUpdateXaParameters(CmdUI& ui) const;
    void OnUpdateQMatrix(CmdUI& ui) const;
    void OnGeneralSetting();
    void OnAppAbout();
    void OnFilePrintSetup();
    // The recent-file entry; an entry that no longer opens leaves the list.
    void OnOpenRecentFile(std::size_t index);

    // CommandTarget: the application's commands.
    bool OnCommand(int id) override;
    bool OnUpdateCommand(int id, CmdUI& ui) override;

    QPrinter& Printer() override;

private:
    void BuildTemplates();
    // Opens the window of slot, or raises the open one when its row says so.
    void OpenSingleton(WindowSlot slot);
    void AddToRecentFiles(const std::string& path);
    // The window-table entry is empty: the window's command is enabled.
    bool SlotIsFree(WindowSlot slot) const;

    CVantrelApp& m_app;
    CRecentFileList m_recent;
    std::vector<std::unique_ptr<CDocTemplate>> m_templates; // by TemplateIndex
    std::unique_ptr<CMainFrame> m_main;
    std::unique_ptr<QtUiServices> m_ui;
    std::unique_ptr<QPrinter> m_printer;
};
