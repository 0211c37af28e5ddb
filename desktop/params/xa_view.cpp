/*
 * Lays out two pairs of radio buttons and binds each pair to one XA setting; it connects no
 * handlers, so a choice reaches the settings when the form is next read.
 */
#include "desktop/params/xa_view.h"

#include <QRadioButton>

#include "desktop/framework/data_exchange.h"
#include "desktop/framework/form_builder.h"
#include "desktop/params/kova_rules.h"

namespace {
constexpr int kFormWidth = 120;
constexpr int kFormHeight = 59;
} // namespace

CXaView::CXaView(const ViewContext& context)
    : CParamView(WindowSlot::XaParameters, "XA Parameters", context) {
    const FormBuilder form(this, kFormWidth, kFormHeight);
    form.Box("Frequency", 4, 4, 54, 46);
    m_frequency = form.Radios(kSoundRateLabels, 10, 18, 10, 32, 44);
    form.Box("Stereo/Mono", 62, 4, 54, 46);
    m_mono = form.Radios(kStereoMonoLabels, 68, 18, 68, 32, 44);
}

void CXaView::DoDataExchange(CDataExchange& dx) {
    // Separate from the m_frequency setting of the KOVA window, though the labels are shared.
    dx.Radio(m_frequency, m_app.m_xa_frequency);
    dx.Radio(m_mono, m_app.m_xa_mono);
}

QWidget* MakeXaView(const ViewContext& context) {
    return new CXaView(context);
}
