#pragma once
// A form's caption line as the engine's jobs write into it. A job writes a text
// at every step; the line takes the newest one once in each of the job pace's
// intervals, and a text that has to wait is shown when events are next
// dispatched. An empty text, which ends a job, is shown at once. The line stops
// taking text once its label has gone.

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <string>

#include "desktop/framework/event_pace.h"
#include "engine/conv_engine.h"

class CaptionControl : public JobCaption {
public:
    explicit CaptionControl(QLabel* label = nullptr);
    void Attach(QLabel* label) { m_label = label; }

    bool IsWindow() const override { return !m_label.isNull(); }
    void SetText(std::string_view text) override;

private:
    void Show();

    QPointer<QLabel> m_label;
    std::string m_text; // the newest text
    EventPace m_pace;
    QTimer m_waiting; // shows a text that had to wait
};
