#pragma once
// The sound window's form: the source's sample rate and whether it is stereo or
// mono. There is no play-back.

#include <string>

#include "desktop/framework/form_view.h"

class CSoundDoc;
class QLabel;

class CSoundView : public CFormView {
    Q_OBJECT

public:
    explicit CSoundView(CSoundDoc& doc, QWidget* parent = nullptr);
    ~CSoundView() override;

    // Shows the document's texts.
    void OnInitialUpdate() override;

    QLabel* FrequencyLabel() const { return m_frequencyLabel; }
    QLabel* ChannelLabel() const { return m_channelLabel; }

protected:
    void DoDataExchange(CDataExchange& dx) override;

private:
    CSoundDoc& m_doc;
    QLabel* m_frequencyLabel;
    QLabel* m_channelLabel;
    std::string m_frequency = "37.8KHz";
    std::string m_channels = "Stereo";
};
