#pragma once
// The Multi Channel window: up to 32 sector files (STR streams, XA sound, plain
// data) packed sector by sector into one multi-channel stream. Each row is the
// channel of its number: its input, its file type and how it ends once its file is
// used up. Go runs the engine's packer in this window, pumping messages, so Cancel
// and the other windows stay usable meanwhile.
//
// In the older build each row has a "Sub Header" check box in place of the File
// Type button and dialog: the row's type field then holds that flag.

#include <array>

#include "desktop/framework/job_form_view.h"
#include "desktop/pack/pack_go.h"

class FormBuilder;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The controls of one row; file type is the "..." button, or null in the build
// with sub-header check boxes, which has sub header instead.
struct PackRowControls {
    QPushButton* channel;
    QLineEdit* name;
    QPushButton* fileType;
    QCheckBox* subHeader;
    std::array<QAbstractButton*, 3> termination; // "No data", "Video sector", "Null sector"
    QLineEdit* length;
};

using PackFormBase = CJobFormView<PackFields, PackWindow, RunPackGo>;

class CPackView : public PackFormBase {
    Q_OBJECT
public:
    explicit CPackView(const ViewContext& context);
    ~CPackView() override;

    // The handlers, public so that a test can drive them as the controls do.
    void OnTermination();
    void OnTotalChannels();
    void OnChannelButton(int row);
    // A browse into name; true.
    bool BrowseInput(std::string& name);
    void OnBrowseOutput();
    void OnFileType(int row);
    void UpdateControls() override;

    // Takes the controls into the fields (save) or shows the fields; remembers
    // whether the last taking refused a value.
    bool UpdateData(bool save) override;

    std::array<PackRowControls, kMaxPackChannels> m_rows;
    QComboBox* m_total_combo;
    QPushButton* m_output_browse;
    QLineEdit* m_output_edit;
    QCheckBox* m_sub_header_check;

protected:
    void DoDataExchange(CDataExchange& dx) override;
    void showEvent(QShowEvent* event) override;

private:
    // PackWindow
    bool EarlierGoUnderWay() const override { return m_go.Depth() > 1; }
    bool ExchangeRefused() const override { return m_refused; }

    void MakeRow(const FormBuilder& form, int row, int x, int y);

    bool m_refused = false;
};

QWidget* MakePackView(const ViewContext& context);
