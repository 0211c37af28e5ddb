/*
 * Gives the video and sound rows of the template table the factories that make their documents and
 * the views over them.
 */
#include "desktop/viewers/viewer_windows.h"

#include "desktop/main_frame/desktop_app.h"
#include "desktop/viewers/sound_doc.h"
#include "desktop/viewers/sound_view.h"
#include "desktop/viewers/video_doc.h"
#include "desktop/viewers/video_view.h"

namespace {
template <class Doc, class View> void Install(CDocTemplate& row) {
    row.SetDocumentFactory([] { return std::make_unique<Doc>(); });
    row.SetViewFactory([](const ViewContext& context) -> QWidget* {
        // A null document or one of another class yields no view, since the view's constructor
        // needs a reference.
        auto* doc = dynamic_cast<Doc*>(context.document);
        return doc ? new View(*doc) : nullptr;
    });
}
} // namespace

void InstallViewerWindows(CDesktopApp& desktop) {
    Install<CVideoDoc, CVideoView>(desktop.Template(TemplateRow::Video));
    Install<CSoundDoc, CSoundView>(desktop.Template(TemplateRow::Sound));
}
