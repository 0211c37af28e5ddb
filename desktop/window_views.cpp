#include "desktop/window_views.h"

#include "desktop/main_frame/desktop_app.h"
#include "desktop/viewers/viewer_windows.h"

// Each window family adds its line here, e.g.
//     desktop.Template(TemplateRow::Conversion).SetViewFactory(MakeConvView);
//     desktop.Template(TemplateRow::Video).SetDocumentFactory(MakeVideoDoc);
// A row without a view shows an empty form.
void InstallWindowViews(CDesktopApp& desktop) {
    InstallViewerWindows(desktop);
}
