#pragma once
// The XA Parameters window: the rate and the audio mode of XA targets.

#include <array>

#include "desktop/params/param_view.h"

class QAbstractButton;

class CXaView : public CParamView {
    Q_OBJECT
public:
    explicit CXaView(const ViewContext& context);

    std::array<QAbstractButton*, 2> m_frequency;
    std::array<QAbstractButton*, 2> m_mono;

protected:
    void DoDataExchange(CDataExchange& dx) override;
};

QWidget* MakeXaView(const ViewContext& context);
