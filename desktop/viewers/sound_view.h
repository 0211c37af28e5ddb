#pragma once
// The sound window's form: the source's sample rate and whether it is stereo or
// mono. There is no play-back. The form is as wide as its texts and its frame's
// title need, in the fonts they are drawn with.

#include <string>

#include "desktop/framework/form_view.h"

class CSoundDoc;
class QLabel;

class CSoundView : public CFormView {
    Q_OBJECT

public:
    explicit CSoundView(CSoundDoc& doc, QWidget* parent = nullptr);
    ~CSoundView() override;

    bool OnCreate() override;
    // Shows the document's texts.
    void OnInitialUpdate() override;

    QLabel* FrequencyLabel() const { return m_frequencyLabel; }
    QLabel* ChannelLabel() const { return m_channelLabel; }

protected:
    void DoDataExchange(CDataExchange& dx) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitToTexts();

    CSoundDoc& m_doc;
    QLabel* m_frequencyLabel;
    QLabel* m_channelLabel;
    std::string m_frequency = "37.8KHz";
    std::string m_channels = "Stereo";
};
