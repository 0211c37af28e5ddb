/*
 * Gives a derived form its settings and its frame's title; showEvent fills the controls before it
 * calls OnShown, so an override finds the form already up to date.
 */
#include "desktop/params/param_view.h"

#include "desktop/framework/child_frame.h"

CParamView::CParamView(WindowSlot slot, const char* caption, const ViewContext& context)
    : CFormView(slot), m_app(context.commands.App()), m_caption(caption) {}

bool CParamView::OnCreate() {
    if (!CFormView::OnCreate())
        return false;
    if (CChildFrame* frame = GetParentFrame())
        frame->setWindowTitle(QString::fromUtf8(m_caption));
    return true;
}

void CParamView::showEvent(QShowEvent* event) {
    CFormView::showEvent(event);
    UpdateData(false);
    OnShown();
}
