/*
 * Builds a form in two stages: the constructor makes the buttons and status label from dialog
 * units, and OnInitialUpdate adds an editor or a CViewFile plus the gauge, then opens the form to
 * its working size. The geometry recorded there is the baseline from which Layout places the
 * controls on a resize. OnGo passes the view itself to RunScriptGo, which can reach the script
 * text, gauge, caption and line marking through the interfaces the view implements. After
 * OnInitialUpdate either m_edit or m_view_file is set and the other is null, and the methods
 * choose their behaviour by that.
 */
#include "desktop/script/script_view.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextBlock>
#include <algorithm>

#include "app/vantrel_app.h"
#include "desktop/framework/child_frame.h"
#include "desktop/framework/desktop_services.h"
#include "desktop/framework/dialog_units.h"
#include "desktop/framework/gauge.h"
#include "desktop/script/script_doc.h"
#include "desktop/text_view/view_file.h"
#include "platform/warning.h"

namespace {

// The form's template, in dialog units of "MS Sans Serif" 8.
constexpr QSize kFormUnits{89, 30};
constexpr QRect kGoUnits{18, 7, 30, 17};
constexpr QRect kCancelUnits{51, 7, 30, 17};
// Just a starting width: Layout widens the label by as much as the form has grown.
constexpr QRect kStatusUnits{7, 7, 8, 8};
// Pixels between the editor and the form's edges and the buttons.
constexpr int kMargin = 5;

// What the editor does for an Edit command; null for any other command.
void (QPlainTextEdit::*EditAction(int id))() {
    switch (id) {
    case command::kEditUndo:
        return &QPlainTextEdit::undo;
    case command::kEditCut:
        return &QPlainTextEdit::cut;
    case command::kEditCopy:
        return &QPlainTextEdit::copy;
    case command::kEditPaste:
        return &QPlainTextEdit::paste;
    default:
        return nullptr;
    }
}

QRect InUnits(const DialogUnits& units, const QRect& r) {
    return units.Rect(r.x(), r.y(), r.width(), r.height());
}

} // namespace

// A document of another type leaves m_doc null, which the methods that use it test for. The
// controls are children of the view, so Qt deletes them with it.
CScriptView::CScriptView(const ViewContext& context)
    : m_commands(context.commands), m_doc(dynamic_cast<CScriptDoc*>(context.document)),
      m_go_button(new QPushButton(QStringLiteral("Go"), this)),
      m_cancel_button(new QPushButton(QStringLiteral("Cancel"), this)), m_status(new QLabel(this)) {
    QFont font = FormFont("MS Sans Serif");
    setFont(font);
    const DialogUnits units(font);
    // OnInitialUpdate records this size as the layout baseline, so the form must keep its template
    // size until then.
    resize(units.Size(kFormUnits.width(), kFormUnits.height()));
    m_go_button->setGeometry(InUnits(units, kGoUnits));
    m_cancel_button->setGeometry(InUnits(units, kCancelUnits));
    m_status->setGeometry(InUnits(units, kStatusUnits));
    m_go_button->setObjectName(QStringLiteral("Go"));
    m_cancel_button->setObjectName(QStringLiteral("Cancel"));
    m_status->setObjectName(QStringLiteral("Status"));
    m_caption.Attach(m_status);
    // The buttons are reached by Tab, never by a click: the keyboard stays with the
    // editor, where a Space is a blank and not a Go.
    m_go_button->setFocusPolicy(Qt::TabFocus);
    m_cancel_button->setFocusPolicy(Qt::TabFocus);
    connect(m_go_button, &QPushButton::clicked, this, [this] { OnGo(); });
    connect(m_cancel_button, &QPushButton::clicked, this, [this] { OnCancel(); });
    m_cancel_button->setEnabled(false);
}

CScriptView::~CScriptView() = default;

// The new view has no editor or gauge until OnInitialUpdate has run.
QWidget* MakeScriptView(const ViewContext& context) {
    return new CScriptView(context);
}

void CScriptView::OnInitialUpdate() {
    CFormView::OnInitialUpdate();
    m_path = m_doc ? m_doc->ScriptPath() : std::string();

    // Taken before the form is enlarged below, while the controls still stand where the template
    // puts them. Layout needs this matching set of sizes.
    m_client = size();
    m_go_rect = m_go_button->geometry();
    m_cancel_rect = m_cancel_button->geometry();
    m_status_rect = m_status->geometry();
    // QRect's corner points are inclusive, hence the - 1: in a form 200 pixels wide the right edge
    // is 194, which leaves pixels 195 to 199 as the margin.
    m_editor_rect = QRect(QPoint(kMargin, kMargin),
                          QPoint(m_client.width() - kMargin - 1, m_go_rect.top() - kMargin - 1));

    m_viewer_mode = m_doc && m_doc->IsViewerMode();
    if (m_viewer_mode) {
        ReportWarningText("\"%s\" is too large.\nUse another editor to edit this script.",
                          m_path.c_str());
        // SetFile comes first because Create indexes the file that is already open. Create also
        // makes this view the parent, and so the owner.
        m_view_file = new CViewFile;
        m_view_file->SetFile(m_path.c_str());
        m_view_file->Create(m_editor_rect, this);
    } else {
        m_edit = new QPlainTextEdit(this);
        m_edit->setObjectName(QStringLiteral("Edit%1").arg(kEditId));
        // The editor works directly on the document's own text, so edits and the modified flag
        // need no copying between them.
        if (m_doc)
            m_edit->setDocument(&m_doc->Text());
        // Without wrapping, one text line is one scroll bar step, which HighlightLines relies on
        // when it computes a scroll position from a line number.
        m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_edit->setFont(QFont()); // the system's default font, not the form's
        m_edit->setGeometry(m_editor_rect);
        m_edit->show();
    }

    // The editor first in the focus chain and the window's keyboard proxy, so that
    // the window gives it the keyboard when it opens and when it is activated.
    QWidget* editor = EditorWidget();
    setFocusProxy(editor);
    setTabOrder(editor, m_go_button);
    setTabOrder(m_go_button, m_cancel_button);
    editor->setFocus();

    // The gauge must exist before m_layout_ready is set, since Layout uses m_gauge without a null
    // check.
    m_gauge_rect = CGauge::RectBelow(m_status_rect);
    m_gauge = new CGauge;
    m_gauge->Create(m_gauge_rect, this);
    m_layout_ready = true;

    if (CChildFrame* frame = GetParentFrame())
        frame->FitToView(QRect(pos(), kOpenSize));
    else
        resize(kOpenSize);
    // Qt delays the resize event of a hidden widget until it is shown, so the layout is done here
    // directly.
    Layout(width(), height());
}

void CScriptView::resizeEvent(QResizeEvent* event) {
    CFormView::resizeEvent(event);
    Layout(event->size().width(), event->size().height());
}

// Offsets are taken from the recorded baseline and not from the last layout, so repeated resizing
// does not accumulate errors. If the template came to 150 by 60 pixels, a size of 400 by 500 gives
// dx = 250 and dy = 440: the buttons move by both, the status and gauge move down 440 and widen by
// 250, and the editor grows by both.
void CScriptView::Layout(int cx, int cy) {
    if (!m_layout_ready)
        return;
    const int dx = cx - m_client.width();
    const int dy = cy - m_client.height();
    m_go_button->setGeometry(m_go_rect.translated(dx, dy));
    m_cancel_button->setGeometry(m_cancel_rect.translated(dx, dy));
    m_status->setGeometry(m_status_rect.adjusted(0, dy, dx, dy));
    m_gauge->Move(m_gauge_rect.adjusted(0, dy, dx, dy));
    if (QWidget* editor = EditorWidget())
        editor->setGeometry(m_editor_rect.adjusted(0, 0, dx, dy));
    update();
}

QWidget* CScriptView::EditorWidget() const {
    if (m_edit)
        return m_edit;
    return m_view_file;
}

void CScriptView::showEvent(QShowEvent* event) {
    CFormView::showEvent(event);
    m_go_button->setEnabled(!m_running);
    m_cancel_button->setEnabled(m_running);
}

void CScriptView::ShowRunning(bool running) {
    m_running = running;
    m_go_button->setEnabled(!running);
    m_cancel_button->setEnabled(running);
}

JobGauge* CScriptView::Gauge() {
    return m_gauge;
}

void CScriptView::OnGo() {
    GoScope go(m_go);
    CVantrelApp& app = m_commands.App();
    ScriptGoSettings settings;
    settings.logOn = app.m_log_on != 0;
    settings.logFile = app.m_log_file;
    settings.syncParameters = [&app] { app.SyncParameters(true); };
    RunScriptGo(app.m_engine, settings, *this);
}

// Sets the engine's flag and returns without waiting for the run to end; the buttons and IsRunning
// change at once.
void CScriptView::OnCancel() {
    m_commands.App().m_engine.m_cancel = true;
    ShowRunning(false);
}

// Returns a default ScriptRunText in viewer mode, where ViewerPath supplies the file's path
// instead.
ScriptRunText CScriptView::TakeRunText() {
    ScriptRunText run;
    if (!m_edit || !m_doc)
        return run;
    std::u16string text = ScriptDocumentText(m_doc->Text());
    const QTextCursor cursor = m_edit->textCursor();
    if (cursor.hasSelection()) {
        // These positions are used as indexes into text, which requires ScriptDocumentText to give
        // one UTF-16 unit per document position. A selection from 10 to 25 takes 15 units.
        const auto from = static_cast<std::size_t>(cursor.selectionStart());
        const auto to = static_cast<std::size_t>(cursor.selectionEnd());
        run.firstLine = m_doc->Text().findBlock(cursor.selectionStart()).blockNumber();
        // The std::min keeps substr from throwing when the start lies past the end; substr itself
        // shortens a count that is too long.
        text = text.substr(std::min(from, text.size()), to - from);
    }
    RemoveSelection();
    run.bytes = ScriptRunBytes(text, m_doc->LineEnds());
    run.file = m_doc->GetPathName();
    return run;
}

void CScriptView::HighlightLines(int first, int last) {
    if (m_view_file) {
        m_view_file->SetHighlight(first, last);
        m_view_file->ScrollToLine(std::max(first - 2, 0));
        return;
    }
    if (!m_edit)
        return;
    QTextDocument* text = m_edit->document();
    // A line number outside the text gives an invalid block, and then the old selection is dropped
    // instead of being left on the wrong line.
    const QTextBlock start = text->findBlockByNumber(first);
    if (!start.isValid()) {
        RemoveSelection();
        return;
    }
    const QTextBlock after = text->findBlockByNumber(last + 1);
    QTextCursor cursor(text);
    cursor.setPosition(start.position());
    // Up to the start of the line after the last, so its line break is selected;
    // to the end of the text when there is none.
    cursor.setPosition(after.isValid() ? after.position() : text->characterCount() - 1,
                       QTextCursor::KeepAnchor);
    m_edit->setTextCursor(cursor);
    m_edit->ensureCursorVisible();
    // The statement's first line third from the top, where the text allows.
    QScrollBar* bar = m_edit->verticalScrollBar();
    bar->setValue(bar->value() + (first - bar->value() - 2));
}

void CScriptView::ClearHighlight() {
    if (m_view_file)
        m_view_file->ClearHighlight();
    else
        RemoveSelection();
}

void CScriptView::RemoveSelection() {
    if (!m_edit)
        return;
    // textCursor returns a copy, so the change takes effect when it is set back. The caret stays
    // where it was; only the anchor moves to it.
    QTextCursor cursor = m_edit->textCursor();
    cursor.clearSelection();
    m_edit->setTextCursor(cursor);
    m_edit->ensureCursorVisible();
}

bool CScriptView::GetEditText(std::string& bytes) const {
    if (!m_edit || !m_doc) {
        bytes.clear();
        return false;
    }
    return m_doc->GetEditText(bytes);
}

bool CScriptView::IsEditModified() const {
    return m_edit && m_edit->document()->isModified();
}

void CScriptView::SetEditModified(bool modified) {
    if (m_edit)
        m_edit->document()->setModified(modified);
}

// Claims the same commands that OnCommand accepts; the two must stay in step, or a menu item would
// be enabled with nothing to carry it out.
bool CScriptView::OnUpdateCommand(int id, CmdUI& ui) {
    if (EditAction(id)) {
        // Handled in both modes: in the read-only viewer they do nothing.
        ui.enabled = true;
        return true;
    }
    if (id != command::kFilePrint && id != command::kFilePrintPreview)
        return false;
    // Printing draws the editor's text; the viewer has none to give.
    ui.enabled = m_edit != nullptr;
    return true;
}

// An Edit command in viewer mode passes the action branch, because m_edit is null, and still
// returns true: it counts as handled though nothing happens.
bool CScriptView::OnCommand(int id) {
    if (id == command::kFilePrint)
        OnFilePrint();
    else if (id == command::kFilePrintPreview)
        OnFilePrintPreview();
    else if (const auto action = EditAction(id); action && m_edit)
        (m_edit->*action)();
    else if (!action)
        return false;
    return true;
}

void CScriptView::OnFilePrint() {
    if (!m_edit)
        return;
    // The dialog changes the printer it is given, and the preview takes its printer from the same
    // place.
    QPrinter& printer = m_commands.Printer();
    QPrintDialog dialog(&printer, m_commands.MainWindow());
    if (DesktopUi().ExecModal(dialog) == QDialog::Accepted)
        m_edit->print(&printer);
}

void CScriptView::OnFilePrintPreview() {
    if (!m_edit)
        return;
    QPrintPreviewDialog preview(&m_commands.Printer(), m_commands.MainWindow());
    // The preview emits this whenever it needs its pages again, for instance after a change of
    // page layout, so the text is printed afresh each time.
    connect(&preview, &QPrintPreviewDialog::paintRequested, m_edit,
            [this](QPrinter* printer) { m_edit->print(printer); });
    DesktopUi().ExecModal(preview);
}
