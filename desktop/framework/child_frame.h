#pragma once
// The frame of every child window in the main window's MDI area. A frame holds one
// view; it fits itself around the view's form, leaves the application's window
// table when it closes, and follows its kind's close rule. No frame closes while
// its view's Go is under way (the job windows' Go, the video viewer's Encode): the
// engine and the handler still use the view. Otherwise parameter windows first
// exchange their controls into the settings, and the others close at once.

#include <QMdiSubWindow>
#include <QSize>

class CDocTemplate;
class CDocument;
class QRect;

enum class FrameBorder {
    Fixed,       // no sizing border, no maximize box
    Resizable,   // the child frame's default style
    FixedSizing, // no sizing border, the maximize box stays
};
enum class CloseRule {
    ExchangeSettings, // the view's controls go into the settings, then close
    Accept,
};

struct FrameKind {
    const char* title; // window text set at creation; null: the document's title
    FrameBorder border;
    CloseRule closeRule;
};

class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit CChildFrame(const FrameKind& kind);
    ~CChildFrame() override;

    // Gives the frame a client area of rect's size, keeping its top-left corner. A
    // frame without a sizing border keeps exactly that size until the next fit.
    void FitToView(const QRect& rect);
    // The least client width at which the title bar shows the frame's title whole,
    // in the font and with the buttons the style draws it with.
    int ClientWidthForTitle() const;
    // Brings the frame to the front (restoring it when minimized) and makes it the
    // current window of the MDI area.
    void ActivateFrame();

    const FrameKind& Kind() const { return m_kind; }
    CDocument* GetActiveDocument() const { return m_document; }
    CDocTemplate* GetTemplate() const { return m_template; }
    // The frame holding view, or null.
    static CChildFrame* FrameOf(const QWidget* view);

    // The application's window-table entry that holds this frame; null for
    // document windows. Emptied when the frame closes.
    CChildFrame** m_slot = nullptr;

signals:
    // The frame has accepted a close (its slot is empty again).
    void frameClosed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The framework's close for an accepted request: the slot is emptied and, for a
    // document's last window, the document may first ask to save. False when the
    // close was cancelled.
    bool OnClose();

private:
    friend class CDocTemplate;
    friend class CDocument;
    void UpdateTitle();

    FrameKind m_kind;
    CDocument* m_document = nullptr;
    CDocTemplate* m_template = nullptr;
    QSize m_fitted; // the size of the last fit, kept while not maximized
};
