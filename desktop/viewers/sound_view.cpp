/*
 * Shows a sound document's two texts and sizes the form and its frame around them. OnInitialUpdate
 * copies the strings into members, and UpdateData(false) carries them through DoDataExchange to
 * the labels. FitToTexts measures the labels and the frame's title, so it has to run again after
 * either changes.
 */
#include "desktop/viewers/sound_view.h"

#include <QEvent>
#include <QLabel>
#include <algorithm>

#include "desktop/framework/child_frame.h"
#include "desktop/framework/data_exchange.h"
#include "desktop/framework/dialog_units.h"
#include "desktop/viewers/sound_doc.h"

namespace {
// Dialog 159, in dialog units: the least form, and where its texts stand.
constexpr int kFormWidth = 70, kFormHeight = 34;
constexpr int kTextLeft = 12, kTextWidth = 50, kTextHeight = 10;
constexpr int kFrequencyTop = 6, kChannelTop = 18;
} // namespace

CSoundView::CSoundView(CSoundDoc& doc, QWidget* parent)
    : CFormView(std::nullopt, parent), m_doc(doc) {
    // The dialog units are taken from font(), so the font has to be set before anything is placed.
    setFont(FormFont("MS Sans Serif"));
    const DialogUnits du(font());
    m_frequencyLabel = new QLabel(QStringLiteral("00.0KHz"), this);
    m_frequencyLabel->setGeometry(du.Rect(kTextLeft, kFrequencyTop, kTextWidth, kTextHeight));
    m_channelLabel = new QLabel(QStringLiteral("Stereo"), this);
    m_channelLabel->setGeometry(du.Rect(kTextLeft, kChannelTop, kTextWidth, kTextHeight));
    resize(du.Size(kFormWidth, kFormHeight));
}

CSoundView::~CSoundView() = default;

bool CSoundView::OnCreate() {
    if (!CFormView::OnCreate())
        return false;
    // The frame shows the document's title, which comes after the form and grows
    // a ":n" when the document gets a second window.
    if (CChildFrame* frame = GetParentFrame())
        frame->installEventFilter(this);
    FitToTexts();
    return true;
}

void CSoundView::OnInitialUpdate() {
    m_channels = m_doc.ChannelText();
    m_frequency = m_doc.FrequencyText();
    UpdateData(false);
    FitToTexts();
}

void CSoundView::DoDataExchange(CDataExchange& dx) {
    dx.Text(m_frequencyLabel, m_frequency);
    dx.Text(m_channelLabel, m_channels);
}

bool CSoundView::eventFilter(QObject* watched, QEvent* event) {
    // The title change is only observed; the event still goes on to the base class.
    if (event->type() == QEvent::WindowTitleChange && watched == GetParentFrame())
        FitToTexts();
    return CFormView::eventFilter(watched, event);
}

void CSoundView::FitToTexts() {
    const DialogUnits du(font());
    int width = du.X(kFormWidth);
    for (QLabel* label : {m_frequencyLabel, m_channelLabel}) {
        // A label keeps at least its template width and grows only when its text needs more.
        label->resize(std::max(du.X(kTextWidth), label->sizeHint().width()), label->height());
        // QRect::right() is left + width - 1, hence the + 1; the left margin is then repeated on
        // the right.
        width = std::max(width, label->geometry().right() + 1 + du.X(kTextLeft));
    }
    CChildFrame* frame = GetParentFrame();
    if (frame)
        width = std::max(width, frame->ClientWidthForTitle());
    resize(width, du.Y(kFormHeight));
    if (frame)
        frame->FitToView(rect());
}
