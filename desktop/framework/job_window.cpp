/*
 * Makes the gauge at most once, and only after a status text has been attached to place it under.
 */
#include "desktop/framework/job_window.h"

#include <QLabel>

#include "desktop/framework/gauge.h"

void JobFormParts::OnShow(QWidget* form) {
    if (m_gauge || !m_status)
        return;
    m_gauge = new CGauge;
    m_gauge->Create(CGauge::RectBelow(m_status->geometry()), form);
}

JobGauge* JobFormParts::Gauge() const {
    return m_gauge;
}
