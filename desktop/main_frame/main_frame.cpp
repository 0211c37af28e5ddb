/*
 * Runs the main window: the MDI area, menus, tool bar, status bar and file drops. The constructor
 * makes one QAction for each command text, and triggering it calls Dispatch, which offers the id
 * to the active view, its document, this window and the application, in that order. QueryCommand
 * walks the same chain for the enabled and checked states. When another child window becomes
 * active, the menus are rebuilt for its template and the states refreshed. A close asked for
 * during a running Go is put off until the last one has returned.
 */
#include "desktop/main_frame/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include "desktop/framework/child_frame.h"
#include "desktop/framework/doc_template.h"
#include "desktop/framework/document.h"
#include "desktop/framework/go_under_way.h"
#include "desktop/main_frame/desktop_app.h"
#include "desktop/main_frame/toolbar_icons.h"
#include "desktop/main_frame/window_arrangement.h"

using namespace command;

namespace {

constexpr const char* kIdleMessage = "Ready";

QString Q(std::string_view text) {
    // The length is passed because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// "&New\tCtrl+N" -> the menu text and its accelerator.
std::pair<QString, QKeySequence> SplitMenuText(std::string_view text) {
    const std::size_t tab = text.find('\t');
    if (tab == std::string_view::npos)
        return {Q(text), QKeySequence()};
    // In "&New\tCtrl+N" the tab is at 4, so the text is "&New" and the key is read from 5 on. The
    // ampersand stays as the menu mnemonic.
    return {Q(text.substr(0, tab)), QKeySequence(Q(text.substr(tab + 1)))};
}

// The framework's second keys of the edit commands.
QList<QKeySequence> AlternateKeys(int id) {
    switch (id) {
    case kEditUndo:
        return {QKeySequence(Qt::ALT | Qt::Key_Backspace)};
    case kEditCut:
        return {QKeySequence(Qt::SHIFT | Qt::Key_Delete)};
    case kEditCopy:
        return {QKeySequence(Qt::CTRL | Qt::Key_Insert)};
    case kEditPaste:
        return {QKeySequence(Qt::SHIFT | Qt::Key_Insert)};
    default:
        return {};
    }
}

// Most of the screen, so that a Script window (400 x 500) fits whole below the
// windows cascaded before it; never smaller than 800 x 600.
QSize InitialSize() {
    QSize size(800, 600);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize available = screen->availableGeometry().size();
        // expandedTo raises the size to at least 800 x 600, then boundedTo keeps it on the screen:
        // 1920 x 1040 available gives 1632 x 884, while 640 x 480 gives 640 x 480.
        size = size.expandedTo(available * 0.85).boundedTo(available);
    }
    return size;
}

QString Escaped(const std::string& text) {
    // A single ampersand would be taken as a mnemonic: "R&D.str" has to become "R&&D.str" to show
    // as it is.
    return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

CMainFrame::CMainFrame(CDesktopApp& app) : m_app(app), m_area(new QMdiArea(this)) {
    setWindowTitle(QStringLiteral("Vantrel"));
    setWindowIcon(ProgramIcon());
    QApplication::setWindowIcon(windowIcon()); // the child windows show it too
    setCentralWidget(m_area);
    // The area's size hint holds its largest window, so that every form opened
    // would grow the main window: its least is room for one minimized window.
    m_area->setMinimumSize(
        m_area->style()->pixelMetric(QStyle::PM_MdiSubWindowMinimizedWidth, nullptr, m_area),
        m_area->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, m_area));
    setAcceptDrops(true);
    // Files dropped on any of its controls open too (an edit would paste their URLs).
    qApp->installEventFilter(this);
    resize(InitialSize());
    // The actions must exist before RebuildMenus below, which fills the menus by looking them up.
    for (const CommandText& text : CommandTexts())
        MakeAction(text.id);
    connect(m_area, &QMdiArea::subWindowActivated, this, [this] { ActiveWindowChanged(); });
    // Retries a close that closeEvent put off. The zero timer runs it from the event loop, after
    // the returning Go has unwound, and the flag is cleared first so that a refused close is not
    // tried again after the next Go.
    GoScope::OnAllReturned([this] {
        if (m_close_pending)
            QTimer::singleShot(0, this, [this] {
                m_close_pending = false;
                close();
            });
    });
    RebuildMenus();
}

CMainFrame::~CMainFrame() {
    // The callback holds this window's pointer and would otherwise outlive it.
    GoScope::OnAllReturned(nullptr);
    qApp->removeEventFilter(this);
    // The windows that go with the main window must not reach it half destroyed.
    disconnect(m_area, nullptr, this, nullptr);
    // Deleted here, while m_actions and the other members still exist; left to the QWidget
    // destructor, the area would go after them.
    delete m_area;
}

QAction* CMainFrame::MakeAction(int id) {
    auto* action = new QAction(this);
    // An id without a text still gets an action, but one with no label or keys.
    if (const CommandText* text = FindCommandText(id)) {
        auto [menuText, key] = SplitMenuText(text->menuText);
        action->setText(menuText);
        QList<QKeySequence> keys;
        // The menu shows the first key of the list, so the accelerator goes in before the
        // alternates.
        if (!key.isEmpty())
            keys.push_back(key);
        keys.append(AlternateKeys(id));
        action->setShortcuts(keys);
        action->setStatusTip(Q(StatusPrompt(*text)));
        const std::string_view tip = ToolTip(*text);
        // Without a tip text the menu text serves, less its mnemonic mark: "&New" gives "New". The
        // action already has its own copy of the text.
        action->setToolTip(tip.empty() ? menuText.remove(QLatin1Char('&')) : Q(tip));
    }
    connect(action, &QAction::triggered, this, [this, id] { Dispatch(id); });
    addAction(action); // its keys work whichever menu is shown
    m_actions[id] = action;
    return action;
}

QAction* CMainFrame::Action(int id) const {
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

bool CMainFrame::OnCreate() {
    QToolBar* bar = addToolBar(QStringLiteral("Standard"));
    if (!bar)
        return false;
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setIconSize(QSize(16, 15));
    bar->setAllowedAreas(Qt::AllToolBarAreas);
    bar->setMovable(true);
    bar->setFloatable(true);
    for (int id : ToolBarButtons()) {
        if (id == kMenuSeparator) {
            bar->addSeparator();
            continue;
        }
        // The action is used without a null test, so each tool bar id must have an entry in
        // CommandTexts.
        QAction* action = Action(id);
        action->setIcon(ToolBarIcon(id));
        bar->addAction(action);
    }
    QStatusBar* status = statusBar();
    if (!status)
        return false;
    // Added as a normal widget, the label is covered while a temporary message such as a status
    // tip shows, and reappears when that is cleared.
    m_idle_text = new QLabel(QString::fromLatin1(kIdleMessage), status);
    status->addWidget(m_idle_text, 1);
    UpdateCommandUI();
    return true;
}

QString CMainFrame::MessageText() const {
    const QString temporary = statusBar()->currentMessage();
    if (!temporary.isEmpty())
        return temporary;
    // Before OnCreate has made the label, the text is empty.
    return m_idle_text ? m_idle_text->text() : QString();
}

CChildFrame* CMainFrame::ActiveFrame() const {
    // currentSubWindow, unlike activeSubWindow, still gives the window when the application itself
    // is not active, so commands and titles keep their target.
    return qobject_cast<CChildFrame*>(m_area->currentSubWindow());
}

CmdUI CMainFrame::QueryCommand(int id) {
    CmdUI ui;
    CChildFrame* frame = ActiveFrame();
    CDocument* doc = frame ? frame->GetActiveDocument() : nullptr;
    // Ordered from the most specific to the most general. Missing frames, views that are no
    // CommandTarget and absent documents come out null and are skipped.
    CommandTarget* targets[] = {frame ? dynamic_cast<CommandTarget*>(frame->widget()) : nullptr,
                                dynamic_cast<CommandTarget*>(doc), this, &m_app};
    for (CommandTarget* target : targets)
        if (target && target->OnUpdateCommand(id, ui))
            return ui;
    // A command that no target claims is disabled, and Dispatch then refuses it.
    ui.enabled = false;
    return ui;
}

bool CMainFrame::Dispatch(int id) {
    // The framework refuses a disabled command that arrives through a key.
    if (!QueryCommand(id).enabled)
        return false;
    CChildFrame* frame = ActiveFrame();
    CDocument* doc = frame ? frame->GetActiveDocument() : nullptr;
    CommandTarget* targets[] = {frame ? dynamic_cast<CommandTarget*>(frame->widget()) : nullptr,
                                dynamic_cast<CommandTarget*>(doc), this, &m_app};
    bool handled = false;
    for (CommandTarget* target : targets)
        if (target && target->OnCommand(id)) {
            // Stops at the first handler. The command may have closed the window that the targets
            // came from, so none of them is touched afterwards.
            handled = true;
            break;
        }
    // The command may have opened, closed or changed a window, so the states are refreshed even if
    // nothing handled it.
    UpdateCommandUI();
    return handled;
}

void CMainFrame::UpdateCommandUI() {
    for (auto& [id, action] : m_actions) {
        const CmdUI ui = QueryCommand(id);
        action->setEnabled(ui.enabled);
        // setChecked takes effect only on a checkable action, hence this order. It does not emit
        // triggered, so refreshing the states never dispatches a command.
        action->setCheckable(ui.checkable);
        if (ui.checkable)
            action->setChecked(ui.checked);
    }
}

bool CMainFrame::OnUpdateCommand(int id, CmdUI& ui) {
    CChildFrame* frame = ActiveFrame();
    switch (id) {
    case kFileClose:
        ui.enabled = frame != nullptr;
        return true;
    case kFileSave:
    case kFileSaveAs:
    case kWindowNew:
        // Windows without a document, such as the single-instance ones, cannot be saved or
        // duplicated.
        ui.enabled = frame && frame->GetActiveDocument();
        return true;
    case kWindowCascade:
    case kWindowTile:
    case kWindowArrange:
    case kAppExit:
        // Claimed without touching ui, so that these stay available with no child window open.
        return true;
    default:
        return false;
    }
}

bool CMainFrame::OnCommand(int id) {
    CChildFrame* frame = ActiveFrame();
    CDocument* doc = frame ? frame->GetActiveDocument() : nullptr;
    switch (id) {
    case kFileClose:
        if (frame)
            frame->close();
        // True even if there was nothing to close: the id belongs to this window, and false would
        // pass it on to the application.
        return true;
    case kFileSave:
        if (doc)
            doc->DoFileSave();
        return true;
    case kFileSaveAs:
        if (doc)
            doc->DoSave(true);
        return true;
    case kWindowNew:
        if (doc && doc->GetDocTemplate())
            doc->GetDocTemplate()->NewWindowOn(*doc);
        return true;
    case kWindowCascade:
        CascadeSubWindows(*m_area);
        return true;
    case kWindowTile:
        TileSubWindows(*m_area);
        return true;
    case kWindowArrange:
        ArrangeIcons();
        return true;
    case kAppExit:
        close(); // the main window's close rules apply
        return true;
    default:
        return false;
    }
}

void CMainFrame::ArrangeIcons() {
    // Lines the minimized windows up along the bottom edge from the left. Three that are 160 wide
    // land at x 0, 160 and 320; in a viewport 600 high, one 30 high gets y 570.
    int x = 0;
    for (QMdiSubWindow* sub : m_area->subWindowList()) {
        if (!sub->isMinimized())
            continue;
        sub->move(x, m_area->viewport()->height() - sub->height());
        x += sub->width();
    }
}

const std::vector<MenuSpec>& CMainFrame::Menus() const {
    return m_menus;
}

void CMainFrame::ActiveWindowChanged() {
    RebuildMenus();
    UpdateCommandUI();
}

void CMainFrame::RebuildMenus() {
    CChildFrame* frame = ActiveFrame();
    CDocTemplate* tmpl = frame ? frame->GetTemplate() : nullptr;
    // With no active window, or one without a template, the main menu set is shown.
    m_menu_kind = tmpl ? tmpl->Menus() : MenuKind::Main;
    m_menus = MenusOf(m_menu_kind);
    QMenuBar* bar = menuBar();
    // The bar owns the menus it made; one of them may be running the command that
    // brought us here.
    for (QAction* action : bar->actions())
        if (QMenu* menu = action->menu())
            menu->deleteLater();
    bar->clear();
    for (const MenuSpec& spec : m_menus) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(spec.title));
        // A copy for the lambda: an old menu lives on until deleteLater takes effect, while the
        // next rebuild replaces m_menus.
        const std::vector<int> entries = spec.entries;
        connect(menu, &QMenu::aboutToShow, this, [this, menu, entries] {
            // Refilled at each opening, since the recent files and the window list change in
            // between. clear() deletes the entries the menu owns; the command actions belong to
            // the main window and survive.
            menu->clear();
            for (int entry : entries) {
                if (entry == kMenuSeparator)
                    menu->addSeparator();
                else if (entry == kMenuRecentFiles)
                    FillRecentFiles(menu);
                else if (entry == kMenuWindowList)
                    FillWindowList(menu);
                else
                    menu->addAction(Action(entry));
            }
            UpdateCommandUI();
        });
        // Filled now too, so that the menu's keys and a test see its entries.
        emit menu->aboutToShow();
    }
    UpdateFrameTitle();
}

void CMainFrame::UpdateFrameTitle() {
    CChildFrame* frame = ActiveFrame();
    QString title = QStringLiteral("Vantrel");
    // A maximized window gives "Vantrel - [title]", any other window with a document "Vantrel -
    // title". A window that is neither leaves the plain name.
    if (frame && frame->isMaximized())
        title += QStringLiteral(" - [") + frame->windowTitle() + QLatin1Char(']');
    else if (frame && frame->GetActiveDocument())
        title +=
            QStringLiteral(" - ") + QString::fromStdString(frame->GetActiveDocument()->GetTitle());
    setWindowTitle(title);
}

void CMainFrame::FillRecentFiles(QMenu* menu) {
    const std::vector<std::string>& entries = m_app.RecentFiles().Entries();
    if (entries.empty()) {
        // A disabled placeholder keeps the place of the list while it is empty.
        menu->addAction(QStringLiteral("Recent File"))->setEnabled(false);
        return;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Numbered from 1 with the digit as mnemonic, while the handler passes the index from 0:
        // the first entry reads "&1 " and its path, and opens entry 0.
        QAction* action = menu->addAction(QStringLiteral("&%1 ").arg(i + 1) + Escaped(entries[i]));
        action->setStatusTip(QStringLiteral("Open this document"));
        connect(action, &QAction::triggered, this, [this, i] { m_app.OnOpenRecentFile(i); });
    }
}

void CMainFrame::FillWindowList(QMenu* menu) {
    const QList<QMdiSubWindow*> windows = m_area->subWindowList();
    if (windows.isEmpty())
        return;
    menu->addSeparator();
    int n = 0;
    for (QMdiSubWindow* sub : windows) {
        QAction* action =
            menu->addAction(QStringLiteral("&%1 ").arg(++n) +
                            sub->windowTitle().replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setCheckable(true);
        // The tick marks the current window.
        action->setChecked(sub == m_area->currentSubWindow());
        connect(action, &QAction::triggered, this, [sub] {
            if (auto* frame = qobject_cast<CChildFrame*>(sub))
                frame->ActivateFrame();
        });
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Under a running job the engine still holds a window's gauge, caption and view.
    if (GoScope::Running() > 0) {
        // The close is only remembered; nothing here stops the job. The callback set in the
        // constructor closes the window later.
        m_close_pending = true;
        event->ignore();
        return;
    }
    // Each child is asked in turn, and the first refusal keeps the main window open; those already
    // closed stay closed. subWindowList returns a list of its own, so closing does not disturb the
    // loop.
    for (QMdiSubWindow* sub : m_area->subWindowList()) {
        if (!sub->close()) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    TakeFileDrag(event);
}

void CMainFrame::dropEvent(QDropEvent* event) {
    TakeFileDrag(event);
}

bool CMainFrame::TakeFileDrag(QEvent* event) {
    // Valid for enter and move events too, since Qt derives both from QDropEvent. Callers must
    // pass no other kind of event.
    auto* drag = static_cast<QDropEvent*>(event);
    if (!drag->mimeData()->hasUrls())
        return false;
    // Always a copy: after a move the file manager may delete the source.
    drag->setDropAction(Qt::CopyAction);
    drag->accept();
    // Enter and move only accept the drag; the files are opened on the drop. URLs that are not
    // local files are skipped.
    if (event->type() == QEvent::Drop)
        for (const QUrl& url : drag->mimeData()->urls())
            if (url.isLocalFile())
                m_app.OpenDocumentFile(QFile::encodeName(url.toLocalFile()).toStdString());
    return true;
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::WindowStateChange:
    case QEvent::WindowTitleChange:
        // The area composes a title of its own for a maximized window, from the
        // title it found when the window was maximized: ours is set again after it.
        if (watched == ActiveFrame()) {
            // Set at once and again from the event loop, when the area has finished with its own
            // title. The change this causes is on the main window, not on the active frame, so it
            // does not come back here.
            UpdateFrameTitle();
            QMetaObject::invokeMethod(this, &CMainFrame::UpdateFrameTitle, Qt::QueuedConnection);
        }
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        // The main window's own drags go to dragEnterEvent and dropEvent, and widgets of other
        // top-level windows such as dialogs keep theirs. Returning true for a file drag keeps it
        // from the control under the pointer; a drag without URLs still reaches it.
        if (auto* widget = qobject_cast<QWidget*>(watched);
            widget && widget != this && widget->window() == this)
            return TakeFileDrag(event);
        return false;
    default:
        return false;
    }
}
