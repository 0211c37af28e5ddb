#pragma once
// The Video + Sound window: an already encoded video (BS or STR) and an XA sound
// file interleaved into one STR stream in the sector pattern that the frame rate,
// CD-ROM speed, channel count and audio mode give; with "Sound" off the video alone
// is laid into a pattern without sound. Go runs the interleaver in this window,
// pumping messages, so Cancel and the other windows stay usable meanwhile.

#include <array>

#include "desktop/framework/job_form_view.h"
#include "desktop/interleave/inter_go.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

using InterFormBase = CJobFormView<InterFields, InterleaveWindow, RunInterleaveGo>;

class CInterView : public InterFormBase {
    Q_OBJECT
public:
    explicit CInterView(const ViewContext& context);
    ~CInterView() override;

    // The handlers, public so that a test can drive them as the controls do.
    void OnChange();
    void OnSpeed();
    void OnBrowseVideo();
    void OnBrowseSound();
    void OnBrowseOutput();
    // Refills the lists for the speed in the fields, shows the fields and enables
    // the controls; reads nothing from the controls.
    void UpdateControls() override;

    QLineEdit* m_video_edit;
    QPushButton* m_video_browse;
    QComboBox* m_format_combo;
    QCheckBox* m_sound_check;
    QLineEdit* m_sound_edit;
    QPushButton* m_sound_browse;
    std::array<QAbstractButton*, 2> m_frequency; // "37.8KHz", "18.9KHz"
    std::array<QAbstractButton*, 2> m_audio;     // "Stereo", "Mono"
    QLineEdit* m_output_edit;
    QPushButton* m_output_browse;
    QComboBox* m_fps_combo;
    QComboBox* m_channels_combo;
    QCheckBox* m_leap_check;
    std::array<QAbstractButton*, 2> m_speed; // "Double", "Normal"

protected:
    void DoDataExchange(CDataExchange& dx) override;

private:
    // A browse: the chosen path into field, then the form refreshed.
    void Browse(std::string& field, const char* filter, bool save);
};

QWidget* MakeInterView(const ViewContext& context);
