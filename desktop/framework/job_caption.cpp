/*
 * Stores the newest text, then shows it directly or leaves it to a zero-interval timer.
 */
#include "desktop/framework/job_caption.h"

CaptionControl::CaptionControl(QLabel* label) : m_label(label) {
    m_waiting.setSingleShot(true);
    m_waiting.setInterval(0);
    QObject::connect(&m_waiting, &QTimer::timeout, [this] { Show(); });
}

void CaptionControl::SetText(std::string_view text) {
    if (text == m_text && !text.empty())
        return; // shown, or waiting to be
    m_text.assign(text);
    if (text.empty() || m_pace.Due(JobEventInterval())) {
        m_waiting.stop();
        Show();
    } else if (!m_waiting.isActive()) {
        // Show reads m_text when the timer fires, so later texts replace the waiting one without a
        // restart.
        m_waiting.start();
    }
}

void CaptionControl::Show() {
    if (m_label)
        m_label->setText(QString::fromUtf8(m_text.data(), static_cast<qsizetype>(m_text.size())));
}
