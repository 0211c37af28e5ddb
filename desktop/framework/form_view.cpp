/*
 * Enters a form in the application's view table once its frame has been fitted, takes it out on
 * destruction, and runs the field exchange in either direction.
 */
#include "desktop/framework/form_view.h"

#include "desktop/framework/child_frame.h"
#include "desktop/framework/data_exchange.h"

CFormView::CFormView(std::optional<WindowSlot> slot, QWidget* parent)
    : QWidget(parent), m_slot(slot) {}

// The slot is cleared only while it still names this view; another view entered there since then
// keeps its place.
CFormView::~CFormView() {
    if (m_slot && theApp().View(*m_slot) == this)
        theApp().View(*m_slot) = nullptr;
}

bool CFormView::OnCreate() {
    // The form's size as its constructor set it, else what its layout asks for.
    const QSize form = testAttribute(Qt::WA_Resized) ? size() : sizeHint();
    if (CChildFrame* frame = GetParentFrame())
        frame->FitToView(QRect(QPoint(), form));
    if (m_slot)
        theApp().View(*m_slot) = this;
    return true;
}

bool CFormView::UpdateData(bool save) {
    CDataExchange dx(this, save);
    DoDataExchange(dx);
    return !dx.Failed();
}

CChildFrame* CFormView::GetParentFrame() const {
    return CChildFrame::FrameOf(this);
}
