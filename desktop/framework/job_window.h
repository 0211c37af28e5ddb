#pragma once
// What a job form's Go needs of its form besides its fields: the refresh of its
// controls and the gauge and caption it lends to the engine. The form is busy from
// the start of the job to the end of Go's clean-up, whatever happens in between.

#include "desktop/framework/job_caption.h"

class CGauge;
class JobGauge;
class QLabel;
class QPushButton;
class QWidget;

class JobWindow {
public:
    virtual ~JobWindow() = default;
    virtual void UpdateControls() = 0;
    virtual JobGauge* Gauge() = 0;
    virtual JobCaption* Caption() = 0;
};

// Sets busy; clears it and refreshes the form when it ends.
class BusyScope {
public:
    BusyScope(JobWindow& window, bool& busy) : m_window(window), m_busy(busy) { m_busy = true; }
    ~BusyScope() {
        m_busy = false;
        m_window.UpdateControls();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    JobWindow& m_window;
    bool& m_busy;
};

// What a job form lends: the caption control over its status text, and the gauge
// made at the form's first showing, below the status text and as wide.
class JobFormParts {
public:
    void Attach(QLabel* status) {
        m_status = status;
        m_caption.Attach(status);
    }
    // Call from the form's show event.
    void OnShow(QWidget* form);

    CGauge* GaugeWidget() const { return m_gauge; }
    JobGauge* Gauge() const;
    JobCaption* Caption() { return &m_caption; }

private:
    QLabel* m_status = nullptr;
    CaptionControl m_caption;
    CGauge* m_gauge = nullptr; // a child of the form
};

// The foot every job form has (its status text with the gauge below, Go and
// Cancel) and the parts it lends. The form makes the controls and attaches the
// status text to the parts.
class JobFormFoot {
public:
    CGauge* GaugeWidget() const { return m_parts.GaugeWidget(); }

    QLabel* m_caption_label = nullptr;
    QPushButton* m_go_button = nullptr;
    QPushButton* m_cancel_button = nullptr;

protected:
    JobFormParts m_parts;
};
