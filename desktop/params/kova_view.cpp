/*
 * Binds the controls directly to the application's settings, with no copy of its own, so a reading
 * changes them at once. A click on Sound, Easy or Custom goes through Clicked, which reads the
 * form, lets a rule from kova_rules adjust the linked flags, and shows the result. Which groups
 * are enabled is worked out from the settings too, both after a click and whenever the window is
 * shown.
 */
#include "desktop/params/kova_view.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <limits>

#include "desktop/framework/combo.h"
#include "desktop/framework/data_exchange.h"
#include "desktop/framework/dialog_units.h"
#include "desktop/framework/form_builder.h"
#include "desktop/params/kova_rules.h"

namespace {
constexpr int kFormWidth = 255;
constexpr int kFormHeight = 176;
// The field's own range is the only upper bound.
constexpr int kMaxFrameSizeLimit = std::numeric_limits<int>::max();
} // namespace

CKovaView::CKovaView(const ViewContext& context)
    : CParamView(WindowSlot::KovaParameters, "KOVA Parameters", context) {
    const FormBuilder form(this, kFormWidth, kFormHeight);

    form.Box("Output Type", 4, 4, 116, 92);
    form.Label("Video", 12, 16, 40, 8);
    m_sound = form.Check("Sound", 12, 30, 44, 10);
    form.Box("", 12, 44, 100, 36);
    m_frequency = form.Radios(kSoundRateLabels, 18, 52, 18, 64, 44);
    m_stereo = form.Radios(kStereoMonoLabels, 66, 52, 66, 64, 40);
    form.Label("KOVA Image Version", 4, 104, 116, 8);
    m_image_version = form.Combo(kKovaImageVersions, true, 4, 114, 80);

    // The frame has no title of its own: the Easy box, 10 high at y 4, lies across its top edge at
    // y 8. Custom sits on the lower frame in the same way.
    form.Box("", 126, 8, 125, 84);
    m_easy = form.TitleCheck("Easy", 132, 4, 32, 10);
    form.Box("CD-ROM Speed", 132, 18, 58, 38);
    m_speed = form.Radios(kKovaSpeedLabels, 138, 29, 138, 41, 46);
    m_leap_sector = form.Check("Leap Sector", 195, 22, 54, 10);
    form.Label("Frame Rate", 196, 38, 50, 8);
    m_frame_rate = form.Combo(kKovaFrameRates, false, 196, 48, 50);
    form.Label("Number of Channels", 132, 62, 80, 8);
    m_channels = form.Combo(kKovaChannels, true, 132, 72, 58);

    form.Box("", 126, 100, 125, 72);
    m_custom = form.TitleCheck("Custom", 132, 96, 38, 10);
    form.Label("Maximum Frame Size", 132, 112, 80, 8);
    m_max_frame_size = form.Edit(132, 122, 50);
    m_size_unit = form.Combo(kKovaSizeUnits, true, 186, 122, 58);
    m_frame_size_mode = form.Radios(kKovaFrameSizeLabels, 132, 140, 132, 152, 100);

    // These use clicked, which Qt does not emit when code sets a box, so showing the adjusted
    // flags does not start another rule.
    connect(m_sound, &QCheckBox::clicked, this, [this] { OnSound(); });
    connect(m_easy, &QCheckBox::clicked, this, [this] { OnEasy(); });
    connect(m_custom, &QCheckBox::clicked, this, [this] { OnCustom(); });
}

void CKovaView::DoDataExchange(CDataExchange& dx) {
    dx.Radio(m_stereo, m_app.m_stereo);
    dx.Radio(m_speed, m_app.m_speed);
    dx.Radio(m_frequency, m_app.m_frequency);
    dx.Radio(m_frame_size_mode, m_app.m_frame_size_mode);
    dx.ComboText(m_frame_rate, m_app.m_frame_rate);
    dx.Check(m_leap_sector, m_app.m_leap_sector);
    dx.Check(m_custom, m_app.m_custom);
    dx.Check(m_easy, m_app.m_easy);
    // Bound by position, so the order of kKovaImageVersions matters; the frame rate, unit and
    // channels are bound by their text, so there the wording matters.
    dx.ComboIndex(m_image_version, m_app.m_image_version);
    dx.ComboText(m_size_unit, m_app.m_size_unit);
    // The writers take the limit unsigned: a negative one would wrap to no limit.
    dx.Int(m_max_frame_size, m_app.m_max_frame_size, 0, kMaxFrameSizeLimit);
    dx.Check(m_sound, m_app.m_sound);
    dx.ComboText(m_channels, m_app.m_channels);
    // The same box again: showing sets it from this flag, which the rules keep.
    dx.Check(m_custom, m_app.m_custom_shown);
}

void CKovaView::UpdateControls() {
    const KovaEnabledGroups on = KovaEnabled(m_app);
    for (auto* radio : {m_frequency[0], m_frequency[1], m_stereo[0], m_stereo[1]})
        radio->setEnabled(on.soundRadios);
    // The element type is spelled out because these pointers are of different classes; the radio
    // buttons above share one.
    for (QWidget* w : std::initializer_list<QWidget*>{m_speed[0], m_speed[1], m_leap_sector,
                                                      m_frame_rate, m_channels})
        w->setEnabled(on.easyGroup);
    for (QWidget* w : std::initializer_list<QWidget*>{m_max_frame_size, m_size_unit,
                                                      m_frame_size_mode[0], m_frame_size_mode[1]})
        w->setEnabled(on.customGroup);
}

// The rule needs the new tick, so reading comes first, and showing comes after it or the linked
// boxes would keep their old ticks. Ticking Sound with Easy off reads sound 1, easy 0; the rule
// makes easy 1 and m_custom_shown 0; the showing then ticks Easy and clears Custom.
template <class Rule> void CKovaView::Clicked(Rule rule) {
    UpdateData(true);
    rule(m_app);
    UpdateControls();
    UpdateData(false);
}

void CKovaView::OnSound() {
    Clicked(KovaSoundClicked);
}
void CKovaView::OnEasy() {
    Clicked(KovaEasyClicked);
}
// Ticking Custom while Sound is on clears both Easy and Sound.
void CKovaView::OnCustom() {
    Clicked(KovaCustomClicked);
}

QWidget* MakeKovaView(const ViewContext& context) {
    return new CKovaView(context);
}
