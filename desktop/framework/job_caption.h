#pragma once
// A form's caption line as the engine's jobs write into it. It stops taking text
// once its label has gone.

#include <QLabel>
#include <QPointer>

#include "engine/conv_engine.h"

class CaptionControl : public JobCaption {
public:
    explicit CaptionControl(QLabel* label = nullptr) : m_label(label) {}
    void Attach(QLabel* label) { m_label = label; }

    bool IsWindow() const override { return !m_label.isNull(); }
    void SetText(std::string_view text) override;

private:
    QPointer<QLabel> m_label;
};
