#pragma once
// The video viewer's form: the frame at its natural size, a scroll bar and a frame
// number to move through the frames, Play/Stop on a timer, and Encode, which shows
// beside the frame what the KOVA encoder makes of it.

#include <QBasicTimer>
#include <array>

#include "desktop/framework/form_view.h"
#include "desktop/viewers/video_frame_cursor.h"
#include "desktop/viewers/video_layout.h"

class CVideoDoc;
class QLineEdit;
class QPushButton;
class QScrollBar;

class CVideoView : public CFormView {
    Q_OBJECT

public:
    explicit CVideoView(CVideoDoc& doc, QWidget* parent = nullptr);
    ~CVideoView() override;

    // Sizes the picture and the window for the document's video and places the
    // controls under the frame.
    void OnInitialUpdate() override;

    CVideoDoc& Document() const { return m_doc; }
    const VideoFrameCursor& Cursor() const { return m_cursor; }
    const VideoLayout& Layout() const { return m_layout; }
    // The client size the window is fitted to in the present mode.
    QSize WantedClientSize() const;
    bool IsEncodeMode() const { return m_encodeMode; }
    // An encode is running: its frame stays, and so does the window.
    bool IsBusy() const { return IsGoUnderWay(); }
    bool IsPlaying() const { return m_playing; }
    int TimerId() const { return m_timerId; }
    int TimerInterval() const { return m_interval; }
    QScrollBar* ScrollBar() const { return m_scroll; }
    QLineEdit* FrameEdit() const { return m_frameEdit; }
    QPushButton* EncodeButton() const { return m_encode; }
    QPushButton* PlayButton() const { return m_play; }
    QPushButton* CloseButton() const { return m_close; }

    // The handlers, also driven directly by tests.
    void OnHScroll(ScrollCode code, std::uint32_t thumb);
    void OnFrameEditKillFocus();
    void OnEncodeButton();
    void OnCloseButton();
    void OnPlayButton();
    void OnTimer();

protected:
    void DoDataExchange(CDataExchange& dx) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void UpdateControls();
    // Sizes the view and fits its frame around it.
    void Fit();
    void PlaceControls(const std::array<LayoutRect, kVideoControlCount>& places);
    void ShowCurrentFrame();
    void RefreshNumber();
    void StopPlaying();
    void OnScrollAction(int action);
    // False when a parameter window refused a value (after its message).
    bool SyncSettings(bool beforeNavigation);
    // Stops a scroll under way: a held arrow or trough repeats no more, a dragged
    // thumb is let go.
    void EndScrollGesture();

    CVideoDoc& m_doc;
    VideoFrameCursor m_cursor;
    VideoLayout m_layout;
    LayoutRect m_form;
    std::array<LayoutRect, kVideoControlCount> m_templatePlaces{};
    QScrollBar* m_scroll = nullptr;
    QLineEdit* m_frameEdit = nullptr;
    QPushButton* m_encode = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_close = nullptr;
    std::uint32_t m_frameNumber = 0; // exchanged with the frame number edit
    bool m_encodeMode = false;
    bool m_playing = false;
    bool m_inEditCheck = false;
    QBasicTimer m_timer;
    int m_timerId;
    int m_interval = 0;
};
