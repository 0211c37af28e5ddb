#include "desktop/framework/job_caption.h"

void CaptionControl::SetText(std::string_view text) {
    if (m_label)
        m_label->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}
