#include "desktop/viewers/video_view.h"

#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimerEvent>
#include <algorithm>
#include <climits>

#include "app/vantrel_app.h"
#include "desktop/framework/child_frame.h"
#include "desktop/framework/data_exchange.h"
#include "desktop/framework/dialog_units.h"
#include "desktop/viewers/video_doc.h"
#include "media/mov_base.h"
#include "platform/build_variant.h"

namespace {

// The form's controls at their template places, in dialog units.
struct TemplatePlace {
    int x, y, width, height;
};
constexpr std::array<TemplatePlace, kVideoControlCount> kTemplate{{
    {0, 0, 72, 11},   // scroll bar
    {0, 14, 25, 14},  // frame number
    {25, 15, 26, 14}, // Encode
    {53, 15, 19, 14}, // Play
    {25, 15, 26, 14}, // Close, shown in encode mode
}};
constexpr int kFormWidthDu = 72;
constexpr int kFormHeightDu = 29;

LayoutRect FromQRect(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

QRect ToQRect(const LayoutRect& r) {
    return {r.left, r.top, r.Width(), r.Height()};
}

QSize SizeOf(const LayoutRect& r) {
    return {r.Width(), r.Height()};
}

// Draws a bottom-up 24-bit DIB at 1:1 into rect; nothing when the buffer does not
// hold a whole frame.
void DrawDib(QPainter& painter, const CDynArray& dib, const LayoutRect& rect) {
    const int w = rect.Width(), h = rect.Height();
    if (w <= 0 || h <= 0 || !dib.Data() ||
        dib.Capacity() <
            DibFrameBytes(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)))
        return;
    const QImage bottomUp(dib.Data(), w, h,
                          static_cast<qsizetype>(DibStride(static_cast<std::uint32_t>(w))),
                          QImage::Format_BGR888);
    painter.drawImage(QPoint(rect.left, rect.top), bottomUp.mirrored(false, true));
}

} // namespace

CVideoView::CVideoView(CVideoDoc& doc, QWidget* parent)
    : CFormView(std::nullopt, parent), m_doc(doc), m_timerId(TakeVideoViewTimerId()) {
    setFont(FormFont("MS Sans Serif"));
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    m_frameEdit = new QLineEdit(this);
    m_encode = new QPushButton(QStringLiteral("Encode"), this);
    m_play = new QPushButton(QStringLiteral("Play"), this);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->hide();

    const DialogUnits du(font());
    for (std::size_t i = 0; i < kVideoControlCount; ++i) {
        const TemplatePlace& p = kTemplate[i];
        m_templatePlaces[i] = FromQRect(du.Rect(p.x, p.y, p.width, p.height));
    }
    const QRect form(QPoint(), du.Size(kFormWidthDu, kFormHeightDu));
    m_form = FromQRect(form);
    PlaceControls(m_templatePlaces);
    resize(form.size());
    RefreshNumber();

    connect(m_close, &QPushButton::clicked, this, &CVideoView::OnCloseButton);
    connect(m_frameEdit, &QLineEdit::editingFinished, this, &CVideoView::OnFrameEditKillFocus);
    connect(m_scroll, &QScrollBar::actionTriggered, this, &CVideoView::OnScrollAction);
    connect(m_scroll, &QScrollBar::sliderReleased, this, [this] {
        OnHScroll(ScrollCode::ThumbPosition,
                  static_cast<std::uint32_t>(m_scroll->sliderPosition()));
    });
    connect(m_encode, &QPushButton::clicked, this, &CVideoView::OnEncodeButton);
    connect(m_play, &QPushButton::clicked, this, &CVideoView::OnPlayButton);
}

CVideoView::~CVideoView() = default;

QSize CVideoView::WantedClientSize() const {
    return SizeOf(m_encodeMode ? m_layout.encodeSize : m_layout.normalSize);
}

void CVideoView::OnInitialUpdate() {
    CMovVideo* source = m_doc.Source();
    const int w = source ? static_cast<int>(source->GetWidth()) : 0;
    const int h = source ? static_cast<int>(source->GetHeight()) : 0;
    m_cursor.SetFrameCount(m_doc.FrameCount());
    m_layout = CalcVideoLayout(w, h, m_form);
    Fit();

    m_scroll->setRange(0, static_cast<int>(std::min<std::uint32_t>(m_cursor.Last(), INT_MAX)));
    m_scroll->setPageStep(static_cast<int>(std::min<std::uint32_t>(m_cursor.Page(), INT_MAX)));
    m_scroll->setValue(static_cast<int>(m_cursor.Current()));

    PlaceControls(LayoutVideoControls(m_templatePlaces, m_layout.controlOrigin));
    m_close->hide();
    RefreshNumber();
    UpdateControls();
}

void CVideoView::PlaceControls(const std::array<LayoutRect, kVideoControlCount>& places) {
    // In the order of VideoControl.
    QWidget* const controls[] = {m_scroll, m_frameEdit, m_encode, m_play, m_close};
    for (std::size_t i = 0; i < kVideoControlCount; ++i)
        controls[i]->setGeometry(ToQRect(places[i]));
}

void CVideoView::Fit() {
    resize(WantedClientSize());
    if (CChildFrame* frame = GetParentFrame())
        frame->FitToView(QRect(QPoint(), WantedClientSize()));
}

void CVideoView::UpdateControls() {
    Fit();
    m_close->setVisible(m_encodeMode);
    // A video without frames has nothing to step through, play or encode; nothing
    // moves while an encode uses the frame on show.
    const bool usable = !IsBusy() && m_cursor.HasFrames();
    m_frameEdit->setEnabled(usable);
    m_encode->setEnabled(usable);
    m_scroll->setEnabled(usable);
    m_play->setEnabled(usable);
}

bool CVideoView::SyncSettings(bool beforeNavigation) {
    if (beforeNavigation && !CurrentBuild().viewerSyncsParameters)
        return true;
    return theApp().SyncParameters(true);
}

void CVideoView::EndScrollGesture() {
    // What the bar's own release does (no repeat, no part held, the thumb up),
    // without the release's handlers: the gesture is over, not finished.
    const QSignalBlocker quiet(m_scroll);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), QPointF(), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_scroll, &release);
    m_scroll->setSliderDown(false);
    m_scroll->setSliderPosition(static_cast<int>(m_cursor.Current()));
}

void CVideoView::DoDataExchange(CDataExchange& dx) {
    dx.Int(m_frameEdit, m_frameNumber);
}

void CVideoView::RefreshNumber() {
    m_frameNumber = m_cursor.Current();
    UpdateData(false);
}

void CVideoView::ShowCurrentFrame() {
    m_scroll->setValue(static_cast<int>(m_cursor.Current()));
    RefreshNumber();
    m_doc.SetFrame(m_cursor.Current());
    update(ToQRect(m_layout.frame));
}

void CVideoView::OnScrollAction(int action) {
    ScrollCode code = ScrollCode::Other;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        code = ScrollCode::LineLeft;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        code = ScrollCode::LineRight;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = ScrollCode::PageLeft;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = ScrollCode::PageRight;
        break;
    case QAbstractSlider::SliderMove:
        // A wheel moves the thumb without a drag; the bar has no code for that.
        if (m_scroll->isSliderDown())
            code = ScrollCode::ThumbTrack;
        break;
    default:
        break;
    }
    OnHScroll(code, static_cast<std::uint32_t>(std::max(m_scroll->sliderPosition(), 0)));
    // The bar follows the frame index, except under a dragged thumb.
    if (code != ScrollCode::ThumbTrack || IsBusy())
        m_scroll->setSliderPosition(static_cast<int>(m_cursor.Current()));
}

void CVideoView::OnHScroll(ScrollCode code, std::uint32_t thumb) {
    if (IsBusy())
        return;
    // A refused value has shown its message: the gesture ends with it. A bar held
    // at an arrow or in the trough would otherwise repeat under the message and
    // bring it back after every OK.
    if (!SyncSettings(true)) {
        EndScrollGesture();
        return;
    }
    switch (m_cursor.Scroll(code, thumb)) {
    case FrameChange::Load:
        ShowCurrentFrame();
        break;
    case FrameChange::NumberOnly:
        RefreshNumber();
        break;
    case FrameChange::None:
        break;
    }
}

void CVideoView::OnFrameEditKillFocus() {
    // The message box below takes the focus away again.
    if (m_inEditCheck)
        return;
    m_inEditCheck = true;
    // A refused number has shown the framework's message and leaves the frame.
    m_frameNumber = m_cursor.Current();
    UpdateData(true);
    if (!IsBusy() && m_cursor.Type(m_frameNumber)) {
        m_scroll->setValue(static_cast<int>(m_cursor.Current()));
        m_doc.SetFrame(m_cursor.Current());
        update(ToQRect(m_layout.frame));
    }
    RefreshNumber();
    m_inEditCheck = false;
}

void CVideoView::OnEncodeButton() {
    if (IsBusy() || !m_cursor.HasFrames())
        return;
    {
        // The frame stays and the window stays open until the encode returns.
        GoScope go(m_go);
        UpdateControls();
        SyncSettings(false);
        m_encodeMode = true;
        // A failed encode leaves the preview as it was.
        m_doc.EncodePreview();
        update(ToQRect(m_layout.preview));
    }
    UpdateControls();
}

void CVideoView::OnCloseButton() {
    if (!m_encodeMode)
        return;
    m_encodeMode = false;
    UpdateControls();
}

void CVideoView::StopPlaying() {
    m_timer.stop();
    m_playing = false;
    m_play->setText(QStringLiteral("Play"));
    UpdateControls();
}

void CVideoView::OnPlayButton() {
    if (IsBusy())
        return;
    if (m_playing) {
        StopPlaying();
        return;
    }
    if (!m_cursor.HasFrames())
        return;
    m_cursor.StartPlay();
    SyncSettings(false);
    m_interval = PlayIntervalMs(theApp().m_play_fps);
    // A coarse timer may fire 5% early: 15 fps would play at 15.6.
    m_timer.start(m_interval, Qt::PreciseTimer, this);
    m_playing = true;
    m_play->setText(QStringLiteral("Stop"));
    UpdateControls();
}

void CVideoView::OnTimer() {
    // The frame on show belongs to a running encode until it returns.
    if (!m_doc.Source() || IsBusy())
        return;
    if (m_cursor.Tick())
        ShowCurrentFrame();
    else
        StopPlaying();
}

void CVideoView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer.timerId())
        OnTimer();
    else
        QWidget::timerEvent(event);
}

void CVideoView::paintEvent(QPaintEvent*) {
    if (!m_doc.GetBitmapInfo())
        return;
    QPainter painter(this);
    DrawDib(painter, m_doc.Frame(), m_layout.frame);
    if (m_encodeMode)
        DrawDib(painter, m_doc.Preview(), m_layout.preview);
}
