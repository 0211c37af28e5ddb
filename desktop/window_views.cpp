#include "desktop/window_views.h"

#include "desktop/interleave/inter_view.h"
#include "desktop/main_frame/desktop_app.h"
#include "desktop/pack/pack_view.h"

// Each window family adds its line here, e.g.
//     desktop.Template(TemplateRow::Conversion).SetViewFactory(MakeConvView);
//     desktop.Template(TemplateRow::Video).SetDocumentFactory(MakeVideoDoc);
// A row without a view shows an empty form.
void InstallWindowViews(CDesktopApp& desktop) {
    desktop.Template(TemplateRow::VideoSound).SetViewFactory(MakeInterView);
    desktop.Template(TemplateRow::MultiChannel).SetViewFactory(MakePackView);
}
