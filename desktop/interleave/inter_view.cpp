/*
 * Builds the Video + Sound form and keeps its controls and m_fields in step. The fields are the
 * state that everything else works from: a user's change is first saved into them with
 * UpdateData(true), then UpdateControls refills the lists for the speed, shows the fields again
 * and enables what they allow. Showing overwrites the controls, so a handler that skips the save
 * would lose what the user just entered. The same UpdateControls serves a job, which calls it
 * through the window interface when its busy state changes.
 */
#include "desktop/interleave/inter_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <vector>

#include "app/vantrel_app.h"
#include "desktop/framework/combo.h"
#include "desktop/framework/data_exchange.h"
#include "desktop/framework/desktop_services.h"
#include "desktop/framework/form_builder.h"
#include "media/format_table.h"
#include "platform/build_variant.h"

namespace {

// The form's size in the same units as the positions given to the builder below; they are not
// pixels.
constexpr int kFormWidth = 273;
constexpr int kFormHeight = 172;

constexpr std::array<const char*, 2> kVideoFormats{kFormatBs, kFormatStr};
// Each filter is a chain of description and pattern pairs split by single bars, with semicolons
// between the patterns of one pair and a double bar at the end.
constexpr const char* kVideoFilter =
    "Video (*.str;*.bs)|*.str;*.bs|ZT STR(*.str)|*.str|ZT BS(*.bs)|*.bs|Any (*.*)|*.*||";
constexpr const char* kSoundFilter = "XA ADPCM sound (*.xa)|*.xa|Any (*.*)|*.*||";
constexpr const char* kOutputFilter = "ZT STR(*.str)|*.str|Any (*.*)|*.*||";

// Copies the labels in table order, so that a list's rows and the table's rows have the same
// index.
template <class Row> std::vector<std::string> LabelsOf(std::span<const Row> rows) {
    std::vector<std::string> labels;
    for (const Row& row : rows)
        labels.emplace_back(row.label);
    return labels;
}

// An empty format names no entry: showing it leaves the list as it is, so that no
// format is chosen that the user did not choose.
void ExchangeFormat(CDataExchange& dx, QComboBox* list, std::string& format) {
    if (dx.Saving() || !format.empty())
        dx.ComboText(list, format);
}

// The parent widget owns the line, so callers may ignore the returned pointer.
QFrame* Separator(const FormBuilder& form, QWidget* parent, bool vertical, int x, int y, int w,
                  int h) {
    auto* line = form.Place(new QFrame(parent), x, y, w, h);
    line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

CInterView::CInterView(const ViewContext& context)
    : InterFormBase(WindowSlot::VideoSound, context) {
    const FormBuilder form(this, kFormWidth, kFormHeight, "Arial");
    // Input: the encoded video and the sound.
    form.Label("Vide File Name", 7, 6, 100, 8);
    m_video_edit = form.Edit(7, 16, 108);
    m_video_browse = form.Button("...", 118, 16, 16, 12);
    form.Label("Format", 7, 34, 30, 8);
    m_format_combo = form.Combo(kVideoFormats, true, 40, 32, 70);
    m_sound_check = form.Check("Sound", 7, 52, 60, 10);
    form.Label("Sound File Name", 7, 66, 100, 8);
    m_sound_edit = form.Edit(7, 76, 108);
    m_sound_browse = form.Button("...", 118, 76, 16, 12);
    form.Box("Frequency", 7, 94, 62, 36);
    // A radio's place in the list is the value stored in the field: "37.8KHz" is 0 and "18.9KHz"
    // is 1, which Go reads as is37_8kHz when 0. Reordering the captions would change the meaning
    // of the field.
    m_frequency = form.Radios({"37.8KHz", "18.9KHz"}, 13, 105, 13, 117, 52);
    form.Box("Type", 73, 94, 61, 36);
    m_audio = form.Radios({"Stereo", "Mono"}, 79, 105, 79, 117, 50);

    // Decoration between the columns.
    Separator(form, this, true, 139, 6, 4, 124);
    auto* icon = form.Place(new QLabel(this), 146, 52, 14, 14);
    // Both sides take the vertical scale, which keeps the icon square even where the two scales
    // differ.
    const int side = form.Units().Y(14);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ArrowRight).pixmap(side, side));
    Separator(form, this, true, 163, 6, 4, 124);

    // Output: the stream and its pattern.
    form.Label("Output Str", 170, 6, 90, 8);
    m_output_edit = form.Edit(170, 16, 80);
    m_output_browse = form.Button("...", 253, 16, 16, 12);
    form.Label("Frame Rate", 170, 34, 44, 8);
    // Made without rows, as is the channel list below: their contents come from the speed's
    // tables, and UpdateControls fills them.
    m_fps_combo = form.Combo(std::span<const char* const>{}, true, 215, 32, 54);
    form.Label("Number of Channels", 170, 48, 99, 8);
    form.Label("(Data Rate)", 170, 56, 99, 8);
    m_channels_combo = form.Combo(std::span<const char* const>{}, true, 170, 66, 99);
    m_leap_check = form.Check("Leap Sector", 170, 83, 99, 10);
    form.Box("CD-ROM Speed", 170, 94, 99, 36);
    // The order has to match InterSpeed, Double 0 and Normal 1, since the index is passed straight
    // to the table look-ups.
    m_speed = form.Radios({"Double", "Normal"}, 176, 105, 176, 117, 60);

    Separator(form, this, false, 7, 134, 262, 4);
    MakeFoot(form, {.caption{7, 140, 150, 8}, .go{170, 152, 46, 14}, .cancel{223, 152, 46, 14}});

    // Only the user's changes reach the handlers: the exchange blocks signals. The
    // lists, the leap check and the rate and type radios are read at Go.
    for (QLineEdit* edit : {m_video_edit, m_sound_edit, m_output_edit})
        connect(edit, &QLineEdit::textEdited, this, [this] { OnChange(); });
    // Like textEdited above, activated and clicked are sent by Qt for user actions only, not when
    // code sets the index or the check mark.
    connect(m_format_combo, &QComboBox::activated, this, [this] { OnChange(); });
    connect(m_sound_check, &QCheckBox::clicked, this, [this] { OnChange(); });
    // The older build has no handlers on the speed buttons.
    if (CurrentBuild().interSpeedHandlers)
        for (QAbstractButton* speed : m_speed)
            connect(speed, &QAbstractButton::clicked, this, [this] { OnSpeed(); });
    connect(m_video_browse, &QPushButton::clicked, this, [this] { OnBrowseVideo(); });
    connect(m_sound_browse, &QPushButton::clicked, this, [this] { OnBrowseSound(); });
    connect(m_output_browse, &QPushButton::clicked, this, [this] { OnBrowseOutput(); });
    // Has to come last: it fills the two empty lists, shows the defaults of m_fields and sets the
    // enabled state, and for that it touches nearly every control made above.
    UpdateControls();
}

CInterView::~CInterView() = default;

// One list of pairs serves both directions, and dx knows whether it is saving or showing. A
// control left out here would neither show its field nor be read at Go.
void CInterView::DoDataExchange(CDataExchange& dx) {
    dx.Text(m_caption_label, m_fields.m_caption);
    dx.Check(m_leap_check, m_fields.m_leap);
    dx.ComboText(m_fps_combo, m_fields.m_fps_text);
    dx.Text(m_video_edit, m_fields.m_video_name);
    ExchangeFormat(dx, m_format_combo, m_fields.m_video_format);
    dx.Text(m_sound_edit, m_fields.m_sound_name);
    dx.Text(m_output_edit, m_fields.m_output_name);
    dx.Check(m_sound_check, m_fields.m_sound);
    dx.Radio(m_frequency, m_fields.m_frequency);
    dx.Radio(m_audio, m_fields.m_audio_mode);
    dx.Radio(m_speed, m_fields.m_speed);
    dx.ComboText(m_channels_combo, m_fields.m_channels_text);
}

void CInterView::UpdateControls() {
    // The lists are refilled before the fields are shown, so that the stored texts are looked up
    // among the rows of the current speed. This relies on m_speed having been saved already.
    ComboRefill(m_channels_combo, LabelsOf(ChannelTable(m_fields.m_speed)));
    ComboRefill(m_fps_combo, LabelsOf(FrameRateTable(m_fields.m_speed)));
    UpdateData(false);
    const InterControlStates c = InterControls(m_fields);
    // The sound check box itself is not in this group: it stays enabled, or sound could not be
    // switched on again.
    for (QWidget* control :
         {static_cast<QWidget*>(m_sound_edit), static_cast<QWidget*>(m_sound_browse)})
        control->setEnabled(c.sound);
    for (QAbstractButton* radio : {m_frequency[0], m_frequency[1], m_audio[0], m_audio[1]})
        radio->setEnabled(c.sound);
    // Go and Cancel are never enabled together, as one needs the form idle and the other needs it
    // busy.
    m_go_button->setEnabled(c.go);
    m_cancel_button->setEnabled(c.cancel);
}

// Runs on each keystroke in the name edits, so Go becomes available as soon as the last missing
// name gets its first character.
void CInterView::OnChange() {
    UpdateData(true);
    UpdateControls();
}

// Example: with "2 (75Sectors/sec)" chosen at Double, a click on Normal saves speed 1 with the old
// text, the list is refilled with the normal labels, and the mapping turns the text into "2
// (37.5Sectors/sec)".
void CInterView::OnSpeed() {
    // The new speed is in the fields now; the channels text is the old speed's.
    UpdateData(true);
    UpdateControls();
    // The channel count stays across the change; the frame-rate labels are the
    // same at both speeds.
    if (auto label = ChannelLabelForSpeed(m_fields.m_speed, m_fields.m_channels_text))
        m_fields.m_channels_text = std::move(*label);
    // Needed because the text was replaced after UpdateControls had shown the fields. The enabled
    // states need no second pass, since they do not depend on the channels text.
    UpdateData(false);
}

// The field is a reference into m_fields. A cancelled dialog returns before anything is saved or
// shown, so the form stays as it was.
void CInterView::Browse(std::string& field, const char* filter, bool save) {
    QWidget* owner = m_commands.MainWindow();
    const std::optional<std::string> path = save ? DesktopUi().GetSaveFileName(owner, filter)
                                                 : DesktopUi().GetOpenFileName(owner, filter);
    if (!path)
        return;
    // Saving comes before the assignment: it keeps what the other controls hold, but it also
    // copies the edit's old text into field, which would wipe out the chosen path if the two steps
    // were swapped.
    UpdateData(true);
    field = *path;
    UpdateData(false);
    UpdateControls();
}

void CInterView::OnBrowseVideo() {
    Browse(m_fields.m_video_name, kVideoFilter, false);
}

void CInterView::OnBrowseSound() {
    Browse(m_fields.m_sound_name, kSoundFilter, false);
}

// The only browse that asks with the save dialog, since the output is a file to be written.
void CInterView::OnBrowseOutput() {
    Browse(m_fields.m_output_name, kOutputFilter, true);
}

// Returns a bare pointer from new; nothing here keeps or deletes the view.
QWidget* MakeInterView(const ViewContext& context) {
    return new CInterView(context);
}
