#pragma once
// The KOVA Parameters window: the KOVA encoding settings of BS and STR targets and
// of the video viewer's Encode preview, bound straight to the settings. "Easy" and
// "Custom" title the two groups they switch between.

#include <array>

#include "desktop/params/param_view.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

class CKovaView : public CParamView {
    Q_OBJECT
public:
    explicit CKovaView(const ViewContext& context);

    void UpdateControls();
    void OnSound();
    void OnEasy();
    void OnCustom();

    std::array<QAbstractButton*, 2> m_stereo;
    std::array<QAbstractButton*, 2> m_speed;
    std::array<QAbstractButton*, 2> m_frequency;
    std::array<QAbstractButton*, 2> m_frame_size_mode;
    QComboBox* m_frame_rate;
    QCheckBox* m_leap_sector;
    QCheckBox* m_custom;
    QCheckBox* m_easy;
    QComboBox* m_image_version;
    QComboBox* m_size_unit;
    QLineEdit* m_max_frame_size;
    QCheckBox* m_sound;
    QComboBox* m_channels;

protected:
    void DoDataExchange(CDataExchange& dx) override;
    void OnShown() override { UpdateControls(); }

private:
    // Read the form, apply rule, show the result.
    template <class Rule> void Clicked(Rule rule);
};

QWidget* MakeKovaView(const ViewContext& context);
