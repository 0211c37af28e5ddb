#include "desktop/framework/child_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QMdiArea>
#include <QRect>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <algorithm>

#include "desktop/framework/doc_template.h"
#include "desktop/framework/document.h"
#include "desktop/framework/form_view.h"

namespace {
Qt::WindowFlags FlagsFor(FrameBorder border) {
    Qt::WindowFlags flags = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                            Qt::WindowCloseButtonHint;
    if (border != FrameBorder::Fixed)
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}
} // namespace

CChildFrame::CChildFrame(const FrameKind& kind) : m_kind(kind) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(FlagsFor(kind.border));
    if (kind.title)
        setWindowTitle(QString::fromUtf8(kind.title));
}

CChildFrame::~CChildFrame() {
    // Destroyed without a close (the main window went): the table forgets it too.
    if (m_slot && *m_slot == this)
        *m_slot = nullptr;
    // The view goes first: it may still use its document.
    if (QWidget* view = widget()) {
        setWidget(nullptr);
        delete view;
    }
    if (m_template)
        m_template->FrameClosed(this, m_document);
}

CChildFrame* CChildFrame::FrameOf(const QWidget* view) {
    for (QWidget* w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* frame = qobject_cast<CChildFrame*>(w))
            return frame;
    return nullptr;
}

void CChildFrame::FitToView(const QRect& rect) {
    const QMargins margins = contentsMargins();
    const QMargins inner = layout() ? layout()->contentsMargins() : QMargins();
    const QSize size(rect.width() + margins.left() + margins.right() + inner.left() + inner.right(),
                     rect.height() + margins.top() + margins.bottom() + inner.top() +
                         inner.bottom());
    m_fitted = size;
    const QPoint corner = pos();
    if (m_kind.border == FrameBorder::Resizable || isMaximized()) {
        resize(size);
    } else {
        setFixedSize(size);
    }
    move(corner);
}

int CChildFrame::ClientWidthForTitle() const {
    // The title bar as the frame paints it, at its present width: what the label
    // leaves of that width is taken by the buttons, the icon and the borders.
    QStyleOptionTitleBar option;
    option.initFrom(this);
    option.subControls = QStyle::SC_All;
    option.titleBarFlags = windowFlags();
    option.titleBarState = windowState();
    option.icon = windowIcon();
    option.text = windowTitle();
    const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
    option.fontMetrics = metrics;
    const int frameWidth = std::max(width(), 1);
    option.rect =
        QRect(0, 0, frameWidth, style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, this));
    const int label =
        style()
            ->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, this)
            .width();
    // Styles elide the title a little short of the label's ends.
    const int text = metrics.horizontalAdvance(windowTitle()) + 2 * metrics.height();
    // The title bar lies inside the frame's border, as the client area does.
    const QMargins inner = layout() ? layout()->contentsMargins() : QMargins();
    return text + (frameWidth - label) - inner.left() - inner.right();
}

void CChildFrame::changeEvent(QEvent* event) {
    QMdiSubWindow::changeEvent(event);
    // A frame whose maximize box stays may fill the area while maximized.
    if (event->type() == QEvent::WindowStateChange && m_kind.border == FrameBorder::FixedSizing &&
        m_fitted.isValid()) {
        if (isMaximized()) {
            setMinimumSize(0, 0);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        } else if (!isMinimized()) {
            setFixedSize(m_fitted);
        }
    }
}

void CChildFrame::ActivateFrame() {
    if (isMinimized())
        showNormal();
    else
        show();
    if (QMdiArea* area = mdiArea())
        area->setActiveSubWindow(this);
    raise();
}

void CChildFrame::UpdateTitle() {
    // A document window shows its document's title once it has one (a script's
    // frame says "Script" until then).
    if (!m_document || m_document->GetTitle().empty())
        return;
    QString title = QString::fromStdString(m_document->GetTitle());
    const auto& frames = m_document->Frames();
    if (frames.size() > 1)
        for (std::size_t i = 0; i < frames.size(); ++i)
            if (frames[i] == this)
                title += QStringLiteral(":%1").arg(i + 1);
    setWindowTitle(title);
}

bool CChildFrame::OnClose() {
    if (m_document && m_document->Frames().size() == 1 && !m_document->SaveModified())
        return false;
    if (m_slot)
        *m_slot = nullptr;
    m_slot = nullptr;
    return true;
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    auto* form = dynamic_cast<CFormView*>(widget());
    if (form && form->IsGoUnderWay()) {
        event->ignore();
        return;
    }
    if (m_kind.closeRule == CloseRule::ExchangeSettings)
        if (auto* bound = dynamic_cast<BoundView*>(widget()))
            bound->UpdateData(true); // a refused value has shown its message; close anyway
    if (!OnClose()) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
    if (event->isAccepted())
        emit frameClosed();
}
