#pragma once
// The Video + Sound window: an already encoded video (BS or STR) and an XA sound
// file interleaved into one STR stream in the sector pattern that the frame rate,
// CD-ROM speed, channel count and audio mode give; with "Sound" off the video alone
// is laid into a pattern without sound. Go runs the interleaver in this window,
// pumping messages, so Cancel and the other windows stay usable meanwhile.

#include <array>

#include "desktop/framework/form_view.h"
#include "desktop/framework/job_window.h"
#include "desktop/framework/window_commands.h"
#include "desktop/interleave/interleave_go.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CInterView : public CFormView, public JobFormFoot, private InterleaveWindow {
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
    void OnGo();
    void OnCancel();
    // Refills the lists for the speed in the fields, shows the fields and enables
    // the controls; reads nothing from the controls.
    void UpdateControls() override;

    const InterFields& FieldsShown() const { return m_fields; }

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
    void showEvent(QShowEvent* event) override;

private:
    // InterleaveWindow
    InterFields& Fields() override { return m_fields; }
    JobGauge* Gauge() override { return m_parts.Gauge(); }
    JobCaption* Caption() override { return m_parts.Caption(); }

    // A browse: the chosen path into field, then the form refreshed.
    void Browse(std::string& field, const char* filter, bool save);

    WindowCommands& m_commands;
    InterFields m_fields;
};

QWidget* MakeInterView(const ViewContext& context);
