/*
 * Keeps the form's controls and m_fields in step while the user picks files and formats. A handler
 * that changes a field first pulls the controls in with UpdateData(true), then makes its change,
 * shows it with UpdateData(false) and sets the buttons from the fields. A change made before the
 * pull would be overwritten by what the control still shows. A new input format also refills the
 * output list, and a refill of one name chooses it through the output handler.
 */
#include "desktop/conversion/conv_view.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "app/vantrel_app.h"
#include "desktop/framework/child_frame.h"
#include "desktop/framework/combo.h"
#include "desktop/framework/data_exchange.h"
#include "desktop/framework/desktop_services.h"
#include "desktop/framework/form_builder.h"
#include "media/format_table.h"

namespace {

// In form units, not pixels. The Output box ends at 167 + 136 = 303 and the foot buttons at 42 +
// 14 = 56, which leaves a margin of 4 on the right and below.
constexpr int kFormWidth = 307;
constexpr int kFormHeight = 60;

constexpr std::array<const char*, 8> kInputFormats{kFormatAvi, kFormatTim, kFormatRgb, kFormatYuv,
                                                   kFormatStr, kFormatBs,  kFormatWav, kFormatPcm};
// Shown until RefillOutputList puts an input format's own targets in their place.
constexpr std::array<const char*, 5> kFirstOutputFormats{kFormatAvi, kFormatStr, kFormatBs,
                                                         kFormatRgb, kFormatXa};

// A format field that is empty names no entry: showing it leaves the list as it
// is, so that no format is chosen that the user did not choose.
void ExchangeFormat(CDataExchange& dx, QComboBox* list, std::string& format) {
    if (dx.Saving() || !format.empty())
        dx.ComboText(list, format);
}

} // namespace

CConvView::CConvView(const ViewContext& context) : ConvFormBase(WindowSlot::Conversion, context) {
    const FormBuilder form(this, kFormWidth, kFormHeight, "Arial");
    form.Box("Input", 4, 2, 136, 36);
    m_in_edit = form.Edit(10, 11, 106);
    m_in_browse = form.Button("...", 120, 11, 14, 12);
    m_in_combo = form.Combo(kInputFormats, true, 10, 24, 124);
    m_icon = form.Place(new QLabel(this), 144, 12, 20, 20);
    const int side = form.Units().Y(14);
    m_icon->setPixmap(style()->standardIcon(QStyle::SP_ArrowRight).pixmap(side, side));
    form.Box("Output", 167, 2, 136, 36);
    m_out_edit = form.Edit(173, 11, 106);
    m_out_browse = form.Button("...", 283, 11, 14, 12);
    m_out_combo = form.Combo(kFirstOutputFormats, true, 173, 24, 78);
    m_attributes = form.Button("Attributes", 254, 24, 43, 12);
    MakeFoot(form, {.caption{4, 40, 196, 8}, .go{210, 42, 44, 14}, .cancel{259, 42, 44, 14}});
    m_go_button->setAutoDefault(true);

    // Only the user's changes reach the handlers: the exchange blocks signals.
    connect(m_in_browse, &QPushButton::clicked, this, [this] { OnBrowseInput(); });
    connect(m_out_browse, &QPushButton::clicked, this, [this] { OnBrowseOutput(); });
    // activated also fires when the user picks the entry already shown, so both format handlers
    // must bear running without a change.
    connect(m_in_combo, &QComboBox::activated, this, [this] { OnInputFormatChange(); });
    connect(m_out_combo, &QComboBox::activated, this, [this] { OnOutputFormatChange(); });
    connect(m_in_edit, &QLineEdit::textEdited, this, [this] { OnInputNameChange(); });
    connect(m_out_edit, &QLineEdit::textEdited, this, [this] { OnOutputNameChange(); });
    connect(m_attributes, &QPushButton::clicked, this, [this] { OnAttributes(); });
    // Go is the form's default button: Enter in a name presses it.
    for (QLineEdit* edit : {m_in_edit, m_out_edit})
        connect(edit, &QLineEdit::returnPressed, this, [this] {
            if (m_go_button->isEnabled())
                m_go_button->click();
        });
    UpdateControls();
}

CConvView::~CConvView() = default;

void CConvView::DoDataExchange(CDataExchange& dx) {
    dx.Text(m_in_edit, m_fields.m_in_name);
    dx.Text(m_out_edit, m_fields.m_out_name);
    ExchangeFormat(dx, m_in_combo, m_fields.m_in_format);
    ExchangeFormat(dx, m_out_combo, m_fields.m_out_format);
    dx.Text(m_caption_label, m_fields.m_caption);
}

// Reads m_fields, not the controls, so a handler has to pull the controls before calling this.
void CConvView::UpdateControls() {
    const ConvControlStates c = ConvControls(m_fields);
    m_attributes->setEnabled(c.attributes);
    m_go_button->setEnabled(c.go);
    m_cancel_button->setEnabled(c.cancel);
}

int CConvView::RefillOutputList() {
    const auto targets = OutputFormatsOf(m_fields.m_in_format);
    if (!targets)
        return 0;
    return ComboRefill(m_out_combo, *targets, true);
}

void CConvView::ChooseSingleTarget(int added) {
    if (added != 1)
        return;
    // Selecting by code does not emit activated, so the handler is called by hand to store the
    // format and rename the output.
    ComboSelectIndex(m_out_combo, 0);
    OnOutputFormatChange();
}

void CConvView::OnBrowseInput() {
    m_commands.OnFileOpen();
    const std::string& path = m_commands.App().m_last_path;
    if (path.empty())
        return;
    // Pulled after the dialog but before the assignments, so that the chosen path is not replaced
    // by the old text of m_in_edit.
    UpdateData(true);
    m_fields.m_in_name = path;
    m_fields.m_in_format = FormatOfName(path);
    m_fields.m_out_name = NameWithFormatExtension(m_fields.m_in_name, m_fields.m_out_format);
    const int added = RefillOutputList();
    UpdateData(false);
    UpdateControls();
    // Comes last because, with added at 1, it runs OnOutputFormatChange, which pulls the controls
    // again: the new names must be in them by then. That call also renames the output for the one
    // target.
    ChooseSingleTarget(added);
}

void CConvView::OnBrowseOutput() {
    const std::optional<std::string> path =
        DesktopUi().GetSaveFileName(m_commands.MainWindow(), kConvOutputFilter);
    if (!path)
        return;
    UpdateData(true);
    m_fields.m_out_name = *path;
    UpdateControls();
    UpdateData(false);
}

void CConvView::OnInputFormatChange() {
    UpdateData(true);
    const int added = RefillOutputList();
    UpdateData(false);
    UpdateControls();
    ChooseSingleTarget(added);
}

void CConvView::OnOutputFormatChange() {
    UpdateData(true);
    m_fields.m_out_format = ComboSelectedText(m_out_combo);
    // An empty output name stays empty instead of being built from a format alone.
    if (!m_fields.m_out_name.empty() && !m_fields.m_out_format.empty())
        m_fields.m_out_name = NameWithFormatExtension(m_fields.m_out_name, m_fields.m_out_format);
    UpdateData(false);
    UpdateControls();
}

void CConvView::OnInputNameChange() {
    UpdateData(true);
    const std::string format = FormatOfName(m_fields.m_in_name);
    // A name still being typed may yield no format, and the chosen one is then kept. The
    // comparison avoids refilling the output list at every keystroke.
    const bool changed = !format.empty() && format != m_fields.m_in_format;
    if (changed)
        m_fields.m_in_format = format;
    // Typing an input name always gives the output the same name.
    m_fields.m_out_name = NameWithFormatExtension(m_fields.m_in_name, m_fields.m_out_format);
    UpdateData(false);
    UpdateControls();
    // Must follow the push: OnInputFormatChange starts by pulling, and would otherwise bring the
    // old format back from m_in_combo.
    if (changed)
        OnInputFormatChange();
}

void CConvView::OnOutputNameChange() {
    UpdateData(true);
    UpdateControls();
}

void CConvView::OnAttributes() {
    // The window to open is picked by the format the list shows now.
    UpdateData(true);
    switch (AttributesWindowOf(m_fields.m_out_format)) {
    case ParameterWindow::Kova:
        m_commands.OnKovaParameters();
        break;
    case ParameterWindow::Xa:
        m_commands.OnXaParameters();
        break;
    case ParameterWindow::None:
        break;
    }
}

QWidget* MakeConvView(const ViewContext& context) {
    return new CConvView(context);
}
