#include "desktop/window_views.h"

#include "desktop/conversion/conv_view.h"
#include "desktop/main_frame/desktop_app.h"
#include "desktop/params/kova_view.h"
#include "desktop/params/qmtx_view.h"
#include "desktop/params/xa_view.h"

// Each window family adds its line here, e.g.
//     desktop.Template(TemplateRow::Conversion).SetViewFactory(MakeConvView);
//     desktop.Template(TemplateRow::Video).SetDocumentFactory(MakeVideoDoc);
// A row without a view shows an empty form.
void InstallWindowViews(CDesktopApp& desktop) {
    desktop.Template(TemplateRow::Conversion).SetViewFactory(MakeConvView);
    desktop.Template(TemplateRow::KovaParameters).SetViewFactory(MakeKovaView);
    desktop.Template(TemplateRow::XaParameters).SetViewFactory(MakeXaView);
    desktop.Template(TemplateRow::QMatrix).SetViewFactory(MakeQmtxView);
}
