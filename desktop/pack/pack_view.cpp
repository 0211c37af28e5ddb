/*
 * Lays out the 32 rows, keeps controls and m_fields in step, and feeds Go. Data crosses in
 * DoDataExchange alone, run by UpdateData: true reads the controls into the fields, false shows
 * the fields. PackControls then derives from the fields, not from the widgets, what is enabled or
 * visible, so a handler reads the form before it asks. A handler that changes a field itself does
 * so between the reading and the showing. The build decides once, at construction, which of two
 * controls a row gets; later code tests the pointers.
 */
#include "desktop/pack/pack_view.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include "app/vantrel_app.h"
#include "desktop/framework/data_exchange.h"
#include "desktop/framework/desktop_services.h"
#include "desktop/framework/form_builder.h"
#include "desktop/pack/file_type_dlg.h"
#include "platform/build_variant.h"
#include "platform/ui_services.h"

namespace {

// Positions and sizes are in the form's own units, which form.Units() turns into pixels.
constexpr int kFormWidth = 323;
constexpr int kFormHeight = 293;
constexpr int kRowsPerHalf = 16;
constexpr int kRowsPerBlock = 8;
constexpr int kRowPitch = 12;
constexpr int kFirstRowY = 24;
constexpr int kBlockGap = 4;
// A half ends with its length edit: 4 + 138 + 20 = 162, just short of the second half at 164,
// whose own end, 322, just fits the form's width of 323.
constexpr std::array<int, 2> kHalfX{4, 164};
// Column offsets within a half.
constexpr int kNameX = 13;
constexpr int kTypeX = 74;
constexpr int kTerminationX = 88;
constexpr int kTerminationPitch = 17;
constexpr int kLengthX = 138;

constexpr std::array<const char*, 6> kTotals{"1", "2", "4", "8", "16", "32"};
// Pairs of label and patterns parted by bars, with a double bar at the end; inputs and output
// share it.
constexpr const char* kPackFilter = "Str(*.str) XA-ADPCM(*.xa)|*.str;*.xa|Any (*.*)|*.*||";
// The row's length as 16 bits: a larger one would wrap into another count.
constexpr long long kMaxLength = 65535;

// The build must be chosen before the view is made, since the rows and headings are laid out by
// this answer and not changed afterwards.
bool SubHeaderRows() {
    return CurrentBuild().packSubHeaderFlag;
}

// Rows 16 to 31 start again at the top, and a gap parts the blocks of eight: row 7 is at 24 + 84 =
// 108, row 8 at 24 + 96 + 4 = 124, row 16 back at 24.
int RowY(int row) {
    const int inHalf = row % kRowsPerHalf;
    return kFirstRowY + kRowPitch * inHalf + (inHalf >= kRowsPerBlock ? kBlockGap : 0);
}

QLabel* Heading(const FormBuilder& form, const char* text, int x, int y, int w, int h) {
    QLabel* label = form.Label(text, x, y, w, h);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    // Wrapping lets a two-word heading fit a column only 17 units wide, given 16 units of height.
    label->setWordWrap(true);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.72);
    label->setFont(small);
    return label;
}

void Headings(const FormBuilder& form, int x0) {
    // Spans the three radio columns with 4 units to spare on either side: 3 * 17 + 8 = 59.
    Heading(form, "= Termination =", x0 + kTerminationX - 4, 0, 3 * kTerminationPitch + 8, 8);
    const std::array<const char*, 3> kinds{"No data", "Video sector", "Null sector"};
    for (int k = 0; k < 3; ++k)
        Heading(form, kinds[static_cast<std::size_t>(k)],
                x0 + kTerminationX - 3 + kTerminationPitch * k, 7, kTerminationPitch, 16);
    Heading(form, "Length", x0 + kLengthX, 7, 20, 16);
    // In two lines over its column, as the termination headings are; "Header" is
    // the longer word and leans left, clear of "No data".
    if (SubHeaderRows())
        Heading(form, "Sub Header", x0 + kTypeX - 6, 7, 18, 16);
    else
        Heading(form, "File Type", x0 + kTypeX - 3, 7, 18, 16);
}

} // namespace

CPackView::CPackView(const ViewContext& context) : PackFormBase(WindowSlot::MultiChannel, context) {
    const FormBuilder form(this, kFormWidth, kFormHeight, "Arial");
    for (int x0 : kHalfX)
        Headings(form, x0);
    // Row 20, for instance, falls in half 20 / 16 = 1, so x0 is 164, and its y is 24 + 12 * 4 =
    // 72.
    for (int row = 0; row < static_cast<int>(kMaxPackChannels); ++row)
        MakeRow(form, row, kHalfX[static_cast<std::size_t>(row / kRowsPerHalf)], RowY(row));

    auto* line = form.Place(new QFrame(this), 4, 222, 315, 4);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    form.Label("Total Channels", 8, 232, 56, 8);
    m_total_combo = form.Combo(kTotals, false, 64, 230, 30);
    m_sub_header_check = form.Check("Sub Header", 110, 231, 60, 10);
    m_output_browse = form.Button("output", 8, 246, 34, 12);
    m_output_edit = form.Edit(46, 246, 220);
    auto* icon = form.Place(new QLabel(this), 278, 240, 20, 20);
    // One vertical measure serves both sides, so the icon is square even where horizontal and
    // vertical units differ in pixels.
    const int side = form.Units().Y(16);
    icon->setPixmap(style()->standardIcon(QStyle::SP_DriveCDIcon).pixmap(side, side));
    MakeFoot(form, {.caption{8, 264, 200, 8}, .go{218, 272, 46, 14}, .cancel{270, 272, 46, 14}});

    // Typing a name reaches Go's enabling at the next refresh: no handler watches
    // the edits.
    connect(m_total_combo, &QComboBox::activated, this, [this] { OnTotalChannels(); });
    connect(m_output_browse, &QPushButton::clicked, this, [this] { OnBrowseOutput(); });
    // Comes last because it touches every row's controls and the Go and Cancel buttons.
    UpdateControls();
}

CPackView::~CPackView() = default;

void CPackView::MakeRow(const FormBuilder& form, int row, int x0, int y) {
    PackRowControls& c = m_rows[static_cast<std::size_t>(row)];
    c.channel = form.Button(std::to_string(row).c_str(), x0, y, 12, 11);
    c.name = form.Edit(x0 + kNameX, y, 60);
    // Both start as null and just one is then made; the exchange and UpdateControls rely on null
    // to tell which control the row lacks.
    c.fileType = nullptr;
    c.subHeader = nullptr;
    if (SubHeaderRows())
        c.subHeader = form.Check("", x0 + kTypeX + 2, y + 1, 10, 10);
    else
        c.fileType = form.Button("...", x0 + kTypeX, y, 12, 11);
    // Each row needs its own group: the radio buttons all have the view as parent, and Qt would
    // otherwise let only one of all 96 be marked.
    auto* group = new QButtonGroup(this);
    for (int k = 0; k < 3; ++k) {
        auto* radio = form.Place(new QRadioButton(this), x0 + kTerminationX + kTerminationPitch * k,
                                 y + 1, 11, 10);
        group->addButton(radio);
        c.termination[static_cast<std::size_t>(k)] = radio;
        // Qt does not emit clicked when code marks a button, so showing the fields does not run
        // the handler again.
        connect(radio, &QRadioButton::clicked, this, [this] { OnTermination(); });
    }
    c.length = form.Edit(x0 + kLengthX, y, 20);
    connect(c.channel, &QPushButton::clicked, this, [this, row] { OnChannelButton(row); });
    if (c.fileType)
        connect(c.fileType, &QPushButton::clicked, this, [this, row] { OnFileType(row); });
}

void CPackView::DoDataExchange(CDataExchange& dx) {
    for (std::size_t i = 0; i < kMaxPackChannels; ++i) {
        PackRowControls& c = m_rows[i];
        PackRowFields& row = m_fields.m_rows[i];
        dx.Radio(c.termination, row.m_termination);
        dx.Int(c.length, row.m_length, 0, kMaxLength);
        dx.Text(c.name, row.m_name);
        // With the File Type button the exchange leaves m_file_type alone, and the dialog is what
        // changes it.
        if (c.subHeader)
            dx.Check(c.subHeader, row.m_file_type);
    }
    dx.Text(m_output_edit, m_fields.m_output_name);
    dx.ComboText(m_total_combo, m_fields.m_total_text);
    dx.Check(m_sub_header_check, m_fields.m_sub_header);
}

bool CPackView::UpdateData(bool save) {
    const bool ok = CFormView::UpdateData(save);
    // Showing leaves the flag as it was, so a refusal stays known to Go, through ExchangeRefused,
    // until a later reading succeeds.
    if (save)
        m_refused = !ok;
    return ok;
}

void CPackView::showEvent(QShowEvent* event) {
    PackFormBase::showEvent(event);
    // The rows show their fields' values from the first showing.
    UpdateData(false);
    UpdateControls();
}

// Works from the fields as they stand; a choice still only in the widgets has no effect until
// UpdateData(true) has run.
void CPackView::UpdateControls() {
    const PackControlStates c = PackControls(m_fields);
    for (std::size_t i = 0; i < kMaxPackChannels; ++i) {
        PackRowControls& row = m_rows[i];
        const bool enabled = c.rowEnabled[i];
        // The casts give the list a single element type; the pointers are of different classes, so
        // it could not be deduced without them.
        for (QWidget* control :
             {static_cast<QWidget*>(row.name), static_cast<QWidget*>(row.channel),
              static_cast<QWidget*>(row.length)})
            control->setEnabled(enabled);
        if (row.fileType)
            row.fileType->setEnabled(enabled);
        if (row.subHeader)
            row.subHeader->setEnabled(enabled);
        for (QAbstractButton* radio : row.termination)
            radio->setEnabled(enabled);
        // Visibility is separate from enabling: a row that is out of use can still show its
        // length, greyed.
        row.length->setVisible(c.lengthShown[i]);
    }
    m_go_button->setEnabled(c.go);
    m_cancel_button->setEnabled(c.cancel);
}

// A termination kind decides only whether the length edit shows, so enabling is left alone. The
// whole form is read, not just the clicked row.
void CPackView::OnTermination() {
    UpdateData(true);
    const PackControlStates c = PackControls(m_fields);
    for (std::size_t i = 0; i < kMaxPackChannels; ++i)
        m_rows[i].length->setVisible(c.lengthShown[i]);
    UpdateData(false);
}

// Runs on the combo's activated signal, which Qt emits for a user's choice only, so filling the
// combo from the fields does not lead back here.
void CPackView::OnTotalChannels() {
    UpdateData(true);
    UpdateControls();
}

void CPackView::OnChannelButton(int row) {
    // The checked at() throws for a row out of range before the unchecked index below is reached.
    BrowseInput(m_fields.m_rows.at(static_cast<std::size_t>(row)).m_name);
    m_rows[static_cast<std::size_t>(row)].name->update();
}

bool CPackView::BrowseInput(std::string& name) {
    if (const auto path = DesktopUi().GetOpenFileName(m_commands.MainWindow(), kPackFilter)) {
        // Reading first keeps what was typed in the other controls. It must come before the
        // assignment: name refers to a field, and a later reading would put the edit's old text
        // back over the chosen path.
        UpdateData(true);
        name = *path;
        UpdateData(false);
        UpdateControls();
    }
    return true;
}

void CPackView::OnBrowseOutput() {
    // A cancelled dialog yields no path, and then neither fields nor controls change.
    if (const auto path = DesktopUi().GetSaveFileName(m_commands.MainWindow(), kPackFilter)) {
        UpdateData(true);
        m_fields.m_output_name = *path;
        UpdateData(false);
        UpdateControls();
    }
}

void CPackView::OnFileType(int row) {
    PackRowFields& fields = m_fields.m_rows.at(static_cast<std::size_t>(row));
    CFileTypeDlg dialog(fields.m_file_type);
    // The field changes on OK alone. No showing follows, as no control of the row displays the
    // type.
    if (dialog.DoModal() == IDOK)
        fields.m_file_type = dialog.FileType();
}

QWidget* MakePackView(const ViewContext& context) {
    return new CPackView(context);
}
