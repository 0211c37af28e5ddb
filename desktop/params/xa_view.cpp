#include "desktop/params/xa_view.h"

#include <QRadioButton>

#include "desktop/framework/child_frame.h"
#include "desktop/framework/data_exchange.h"
#include "desktop/params/form_builder.h"
#include "desktop/params/kova_rules.h"

namespace {
constexpr int kFormWidth = 120;
constexpr int kFormHeight = 59;
} // namespace

CXaView::CXaView(const ViewContext& context)
    : CFormView(WindowSlot::XaParameters), m_app(context.commands.App()) {
    const FormBuilder form(this, kFormWidth, kFormHeight);
    form.Box("Frequency", 4, 4, 54, 46);
    m_frequency = form.Radios(kSoundRateLabels, 10, 18, 10, 32, 44);
    form.Box("Stereo/Mono", 62, 4, 54, 46);
    m_mono = form.Radios(kStereoMonoLabels, 68, 18, 68, 32, 44);
}

bool CXaView::OnCreate() {
    if (!CFormView::OnCreate())
        return false;
    if (CChildFrame* frame = GetParentFrame())
        frame->setWindowTitle(QStringLiteral("XA Parameters"));
    return true;
}

void CXaView::DoDataExchange(CDataExchange& dx) {
    dx.Radio(m_frequency, m_app.m_xa_frequency);
    dx.Radio(m_mono, m_app.m_xa_mono);
}

void CXaView::showEvent(QShowEvent* event) {
    CFormView::showEvent(event);
    UpdateData(false);
}

QWidget* MakeXaView(const ViewContext& context) {
    return new CXaView(context);
}
