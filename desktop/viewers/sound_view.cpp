#include "desktop/viewers/sound_view.h"

#include <QLabel>

#include "desktop/framework/data_exchange.h"
#include "desktop/framework/dialog_units.h"
#include "desktop/viewers/sound_doc.h"

namespace {
// Dialog 159, in dialog units.
constexpr int kFormWidth = 70, kFormHeight = 34;
} // namespace

CSoundView::CSoundView(CSoundDoc& doc, QWidget* parent)
    : CFormView(std::nullopt, parent), m_doc(doc) {
    setFont(FormFont("MS Sans Serif"));
    const DialogUnits du(font());
    m_frequencyLabel = new QLabel(QStringLiteral("00.0KHz"), this);
    m_frequencyLabel->setGeometry(du.Rect(12, 6, 50, 10));
    m_channelLabel = new QLabel(QStringLiteral("Stereo"), this);
    m_channelLabel->setGeometry(du.Rect(12, 18, 50, 10));
    resize(du.Size(kFormWidth, kFormHeight));
}

CSoundView::~CSoundView() = default;

void CSoundView::OnInitialUpdate() {
    m_channels = m_doc.ChannelText();
    m_frequency = m_doc.FrequencyText();
    UpdateData(false);
}

void CSoundView::DoDataExchange(CDataExchange& dx) {
    dx.Text(m_frequencyLabel, m_frequency);
    dx.Text(m_channelLabel, m_channels);
}
