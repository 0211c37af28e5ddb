#pragma once
// The base of the job forms (Conversion, Video + Sound, Multi Channel): the fields
// their Go works on, the foot every one of them has (status text with the gauge
// below, Go and Cancel) and the handlers that are the same in each. Window is what
// the form's Go needs of it (it declares the form's fields), Run is that Go.

#include <QPushButton>
#include <QShowEvent>
#include <array>

#include "app/vantrel_app.h"
#include "desktop/framework/form_builder.h"
#include "desktop/framework/form_view.h"
#include "desktop/framework/job_window.h"
#include "desktop/framework/window_commands.h"

// Where the foot's controls go, in dialog units: x, y, width, height.
struct JobFootPlaces {
    std::array<int, 4> caption;
    std::array<int, 4> go;
    std::array<int, 4> cancel;
};

template <class FieldsType, class Window, auto Run>
class CJobFormView : public CFormView, public JobFormFoot, protected Window {
public:
    // The handlers, public so that a test can drive them as the controls do. Go
    // gives Run's outcome.
    auto OnGo() {
        // The frame stays open until this returns, also after Cancel.
        GoScope go(m_go);
        return Run(m_commands.App(), *this);
    }
    void OnCancel() {
        m_commands.App().m_engine.m_cancel = true;
        m_fields.m_busy = false;
        this->UpdateControls();
    }

    const FieldsType& FieldsShown() const { return m_fields; }

protected:
    CJobFormView(WindowSlot slot, const ViewContext& context)
        : CFormView(slot), m_commands(context.commands) {}

    // Makes the foot where the form's other controls end (which keeps the tab
    // order): Go is the form's default button.
    void MakeFoot(const FormBuilder& form, const JobFootPlaces& at) {
        const auto& [cx, cy, cw, ch] = at.caption;
        const auto& [gx, gy, gw, gh] = at.go;
        const auto& [kx, ky, kw, kh] = at.cancel;
        m_caption_label = form.Label("", cx, cy, cw, ch);
        m_go_button = form.Button("Go", gx, gy, gw, gh);
        m_cancel_button = form.Button("Cancel", kx, ky, kw, kh);
        m_go_button->setDefault(true);
        m_parts.Attach(m_caption_label);
        connect(m_go_button, &QPushButton::clicked, this, [this] { OnGo(); });
        connect(m_cancel_button, &QPushButton::clicked, this, [this] { OnCancel(); });
    }

    void showEvent(QShowEvent* event) override {
        CFormView::showEvent(event);
        m_parts.OnShow(this);
        this->UpdateControls();
    }

    // Window
    FieldsType& Fields() override { return m_fields; }
    JobGauge* Gauge() override { return m_parts.Gauge(); }
    JobCaption* Caption() override { return m_parts.Caption(); }

    WindowCommands& m_commands;
    FieldsType m_fields;
};
