#include "desktop/viewers/video_view.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimerEvent>
#include <charconv>

#include "app/vantrel_app.h"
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

// Dialog units of the form's font, as the framework measures them.
QRect DialogRect(const QFontMetrics& metrics, const TemplatePlace& p) {
    const int baseX = metrics.horizontalAdvance(
                          QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                      52;
    const int baseY = metrics.height();
    return {p.x * baseX / 4, p.y * baseY / 8, p.width * baseX / 4, p.height * baseY / 8};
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

// The framework's unsigned exchange: digits only, within 32 bits.
bool ParseUnsigned(const QString& text, std::uint32_t& value) {
    const std::string s = text.trimmed().toStdString();
    if (s.empty())
        return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
}

} // namespace

CVideoView::CVideoView(CVideoDoc& doc, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_timerId(TakeVideoViewTimerId()) {
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    m_frameEdit = new QLineEdit(this);
    m_encode = new QPushButton(QStringLiteral("Encode"), this);
    m_play = new QPushButton(QStringLiteral("Play"), this);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->hide();

    const QFontMetrics metrics(font());
    for (std::size_t i = 0; i < kVideoControlCount; ++i)
        m_templatePlaces[i] = FromQRect(DialogRect(metrics, kTemplate[i]));
    const QRect form = DialogRect(metrics, {0, 0, kFormWidthDu, kFormHeightDu});
    m_form = FromQRect(form);
    QWidget* controls[] = {m_scroll, m_frameEdit, m_encode, m_play, m_close};
    for (std::size_t i = 0; i < kVideoControlCount; ++i)
        controls[i]->setGeometry(ToQRect(m_templatePlaces[i]));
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
    resize(WantedClientSize());
    emit fitRequested(WantedClientSize());

    m_scroll->setRange(0, static_cast<int>(std::min<std::uint32_t>(m_cursor.Last(), INT_MAX)));
    m_scroll->setPageStep(static_cast<int>(std::min<std::uint32_t>(m_cursor.Page(), INT_MAX)));
    m_scroll->setValue(static_cast<int>(m_cursor.Current()));

    const auto placed = LayoutVideoControls(m_templatePlaces, m_layout.controlOrigin);
    QWidget* controls[] = {m_scroll, m_frameEdit, m_encode, m_play, m_close};
    for (std::size_t i = 0; i < kVideoControlCount; ++i)
        controls[i]->setGeometry(ToQRect(placed[i]));
    m_close->hide();
    RefreshNumber();
    UpdateControls();
}

void CVideoView::UpdateControls() {
    resize(WantedClientSize());
    emit fitRequested(WantedClientSize());
    m_close->setVisible(m_encodeMode);
    // A video without frames has nothing to step through, play or encode; nothing
    // moves while an encode uses the frame on show.
    const bool usable = !m_busy && m_cursor.HasFrames();
    m_frameEdit->setEnabled(usable);
    m_encode->setEnabled(usable);
    m_scroll->setEnabled(usable);
    m_play->setEnabled(usable);
}

void CVideoView::SyncSettings(bool beforeNavigation) {
    if (!beforeNavigation || CurrentBuild().viewerSyncsParameters)
        theApp().SyncParameters(true);
}

void CVideoView::RefreshNumber() {
    m_frameEdit->setText(QString::number(m_cursor.Current()));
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
    if (code != ScrollCode::ThumbTrack || m_busy)
        m_scroll->setSliderPosition(static_cast<int>(m_cursor.Current()));
}

void CVideoView::OnHScroll(ScrollCode code, std::uint32_t thumb) {
    if (m_busy)
        return;
    SyncSettings(true);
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
    std::uint32_t typed = m_cursor.Current();
    if (!ParseUnsigned(m_frameEdit->text(), typed)) {
        QMessageBox::warning(this, QStringLiteral("Vantrel"),
                             QStringLiteral("Please enter a positive integer."));
        m_frameEdit->setFocus();
        typed = m_cursor.Current();
    }
    if (!m_busy && m_cursor.Type(typed)) {
        m_scroll->setValue(static_cast<int>(m_cursor.Current()));
        m_doc.SetFrame(m_cursor.Current());
        update(ToQRect(m_layout.frame));
    }
    RefreshNumber();
    m_inEditCheck = false;
}

void CVideoView::OnEncodeButton() {
    if (m_busy || !m_cursor.HasFrames())
        return;
    m_busy = true;
    UpdateControls();
    SyncSettings(false);
    m_encodeMode = true;
    // A failed encode leaves the preview as it was.
    m_doc.EncodePreview();
    update(ToQRect(m_layout.preview));
    m_busy = false;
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
    if (m_busy)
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
    m_timer.start(m_interval, this);
    m_playing = true;
    m_play->setText(QStringLiteral("Stop"));
    UpdateControls();
}

void CVideoView::OnTimer() {
    // The frame on show belongs to a running encode until it returns.
    if (!m_doc.Source() || m_busy)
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
