#pragma once
// The Conversion window: one media file into another format. The names and
// formats are chosen here; the encoding parameters come from the parameter
// windows that "Attributes" opens. Go runs the job in this window, pumping
// messages, so Cancel and the other windows stay usable meanwhile.

#include <array>

#include "desktop/conversion/conv_fields.h"
#include "desktop/conversion/conv_go.h"
#include "desktop/framework/job_form_view.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

using ConvFormBase = CJobFormView<ConvFields, ConversionWindow, RunConversionGo>;

class CConvView : public ConvFormBase {
    Q_OBJECT
public:
    explicit CConvView(const ViewContext& context);
    ~CConvView() override;

    // The handlers, public so that a test can drive them as the controls do.
    void OnBrowseInput();
    void OnBrowseOutput();
    void OnInputFormatChange();
    void OnOutputFormatChange();
    void OnInputNameChange();
    void OnOutputNameChange();
    void OnAttributes();
    void UpdateControls() override;

    QLineEdit* m_in_edit;
    QComboBox* m_in_combo;
    QPushButton* m_in_browse;
    QLineEdit* m_out_edit;
    QComboBox* m_out_combo;
    QPushButton* m_out_browse;
    QPushButton* m_attributes;
    QLabel* m_icon;

protected:
    void DoDataExchange(CDataExchange& dx) override;

private:
    // Refills the output list with the input format's targets; their count (0, and
    // the list unchanged, when the format has none).
    int RefillOutputList();
    // After a refill of exactly one name: it is chosen at once.
    void ChooseSingleTarget(int added);
};

QWidget* MakeConvView(const ViewContext& context);
