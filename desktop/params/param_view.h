#pragma once
// The base of the three parameter windows: a form bound straight to the settings,
// entered in its window slot, that gives its frame its caption and shows the
// settings whenever it is shown (it gets no initial update).

#include "desktop/framework/form_view.h"
#include "desktop/framework/window_commands.h"

class CParamView : public CFormView {
    Q_OBJECT
public:
    CParamView(WindowSlot slot, const char* caption, const ViewContext& context);

    bool OnCreate() override;

protected:
    void showEvent(QShowEvent* event) override;
    // After the settings have been shown.
    virtual void OnShown() {}

    CVantrelApp& m_app;

private:
    const char* m_caption;
};
