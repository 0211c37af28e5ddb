#pragma once
// The Script window's form: the script in an editor (or, for a large file, in the
// read-only viewer) above a bottom row of status text and gauge, Go and Cancel.
// Go runs the selection, or the whole script, through the engine; while it runs
// the window lends the engine its gauge, its status text and itself, so that the
// running statement's lines are selected.

#include <QRect>
#include <string>

#include "desktop/framework/command_ids.h"
#include "desktop/framework/form_view.h"
#include "desktop/framework/job_caption.h"
#include "desktop/framework/window_commands.h"
#include "desktop/script/script_go.h"

class CGauge;
class CScriptDoc;
class CViewFile;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class CScriptView : public CFormView,
                    public CommandTarget,
                    public ScriptGoWindow,
                    public ScriptLineView {
    Q_OBJECT
public:
    static constexpr int kGoId = 1052;
    static constexpr int kCancelId = 1053;
    static constexpr int kStatusId = 1057;
    static constexpr int kEditId = 339;

    explicit CScriptView(const ViewContext& context);
    ~CScriptView() override;

    void OnInitialUpdate() override;

    void OnGo();
    void OnCancel();

    // ScriptLineView: lines counted from 0 in the editor (or the file) shown.
    void HighlightLines(int first, int last) override;
    void ClearHighlight() override;

    bool GetEditText(std::string& bytes) const;
    bool IsEditModified() const;
    void SetEditModified(bool modified);

    // The editor's text on the printer that Print Setup set up.
    void OnFilePrint();
    void OnFilePrintPreview();

    // CommandTarget: the Edit menu, Print and Print Preview.
    bool OnCommand(int id) override;
    bool OnUpdateCommand(int id, CmdUI& ui) override;

    CScriptDoc* GetDocument() const { return m_doc; }
    const std::string& Path() const { return m_path; }
    bool IsViewerMode() const { return m_viewer_mode; }
    bool IsRunning() const { return m_running; }
    QPlainTextEdit* Editor() const { return m_edit; }
    CViewFile* Viewer() const { return m_view_file; }
    QPushButton* GoButton() const { return m_go_button; }
    QPushButton* CancelButton() const { return m_cancel_button; }
    QLabel* StatusText() const { return m_status; }
    CGauge* GaugeControl() const { return m_gauge; }

    // The size the frame gives the view when it opens.
    static constexpr QSize kOpenSize{400, 500};

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // ScriptGoWindow
    void ShowRunning(bool running) override;
    ScriptLineView* LineView() override { return this; }
    JobGauge* Gauge() override;
    JobCaption* Caption() override { return &m_caption; }
    void ClearRunHighlight() override { ClearHighlight(); }
    std::string ViewerPath() const override { return m_viewer_mode ? m_path : std::string(); }
    ScriptRunText TakeRunText() override;

    void Layout(int cx, int cy);
    QWidget* EditorWidget() const;
    void RemoveSelection();

    WindowCommands& m_commands;
    CScriptDoc* m_doc;
    std::string m_path;
    bool m_viewer_mode = false;
    QPlainTextEdit* m_edit = nullptr;
    CViewFile* m_view_file = nullptr;
    CGauge* m_gauge = nullptr;
    QPushButton* m_go_button;
    QPushButton* m_cancel_button;
    QLabel* m_status;
    CaptionControl m_caption;
    bool m_running = false;

    // Layout memory, from the initial update.
    bool m_layout_ready = false;
    QSize m_client;
    QRect m_go_rect;
    QRect m_cancel_rect;
    QRect m_status_rect;
    QRect m_editor_rect;
    QRect m_gauge_rect;
};

// The view a Script window's template makes.
QWidget* MakeScriptView(const ViewContext& context);
