#pragma once
// The XA Parameters window: the rate and the audio mode of XA targets.

#include <array>

#include "desktop/framework/form_view.h"
#include "desktop/framework/window_commands.h"

class QAbstractButton;

class CXaView : public CFormView {
    Q_OBJECT
public:
    explicit CXaView(const ViewContext& context);

    bool OnCreate() override;

    std::array<QAbstractButton*, 2> m_frequency;
    std::array<QAbstractButton*, 2> m_mono;

protected:
    void DoDataExchange(CDataExchange& dx) override;
    void showEvent(QShowEvent* event) override;

private:
    CVantrelApp& m_app;
};

QWidget* MakeXaView(const ViewContext& context);
