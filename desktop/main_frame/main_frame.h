#pragma once
// The main window: the MDI area that holds every child window, the menus of the
// active window's template, the tool bar with tips and status prompts, and a
// status bar of one pane. Commands go to the active view, then its document, then
// the main window's own (Close, Save, the Window menu, Exit), then the
// application; a command that nobody enables is refused.
//
// The main window never closes while a job's Go handler runs: a close asked for
// then is kept and carried out when the last one returns.

#include <QMainWindow>
#include <map>

#include "desktop/framework/command_ids.h"
#include "desktop/main_frame/menus.h"

class CChildFrame;
class CDesktopApp;
class QAction;
class QLabel;
class QMdiArea;
class QMenu;

class CMainFrame : public QMainWindow, public CommandTarget {
    Q_OBJECT
public:
    explicit CMainFrame(CDesktopApp& app);
    ~CMainFrame() override;

    // The tool bar, the status bar and the docking; false fails the creation.
    bool OnCreate();

    QMdiArea* MdiArea() const { return m_area; }
    // The current child window (also while the main window is not active).
    CChildFrame* ActiveFrame() const;

    // Runs the command when its update handler enables it; false when refused.
    bool Dispatch(int id);
    // The command's state as its handler sets it; disabled when nobody handles it.
    CmdUI QueryCommand(int id);
    // Enables and checks every action as the update handlers say. Run when what
    // they read changes: a window activated or closed (the single windows'
    // commands follow the window table), a command run, a menu about to show.
    void UpdateCommandUI();
    QAction* Action(int id) const;

    // The menus of the active window's template and the main title.
    void RebuildMenus();
    // "Vantrel - title" of the active document's window, "Vantrel - [title]"
    // while the active window is maximized.
    void UpdateFrameTitle();
    MenuKind MenusShown() const { return m_menu_kind; }
    const std::vector<MenuSpec>& Menus() const;

    // The message line's text ("Ready" when idle).
    QString MessageText() const;

    bool OnCommand(int id) override;
    bool OnUpdateCommand(int id, CmdUI& ui) override;

    bool ClosePending() const { return m_close_pending; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Drags of files over its child windows' controls come here.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* MakeAction(int id);
    void ActiveWindowChanged();
    void FillRecentFiles(QMenu* menu);
    void FillWindowList(QMenu* menu);
    void ArrangeIcons();
    // A drag (enter, move or drop) of files: taken as a copy, and on the drop the
    // files open as documents. False when it carries no files.
    bool TakeFileDrag(QEvent* event);

    CDesktopApp& m_app;
    QMdiArea* m_area;
    QLabel* m_idle_text = nullptr;
    std::map<int, QAction*> m_actions;
    std::vector<MenuSpec> m_menus;
    MenuKind m_menu_kind = MenuKind::Main;
    bool m_close_pending = false;
};
