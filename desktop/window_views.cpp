/*
 * Fills the rows of the desktop's template table with the functions that make each window's
 * contents. The script, video and sound rows get both a document and a view factory, the last two
 * through InstallViewerWindows; the single windows get only a view factory, as they open no
 * document.
 */
#include "desktop/window_views.h"

#include <memory>

#include "desktop/conversion/conv_view.h"
#include "desktop/interleave/inter_view.h"
#include "desktop/main_frame/desktop_app.h"
#include "desktop/pack/pack_view.h"
#include "desktop/params/kova_view.h"
#include "desktop/params/qmtx_view.h"
#include "desktop/params/xa_view.h"
#include "desktop/script/script_doc.h"
#include "desktop/script/script_view.h"
#include "desktop/viewers/viewer_windows.h"

// Each window family adds its line here, e.g.
//     desktop.Template(TemplateRow::Conversion).SetViewFactory(MakeConvView);
//     desktop.Template(TemplateRow::Video).SetDocumentFactory(MakeVideoDoc);
// A row without a view shows an empty form.
void InstallWindowViews(CDesktopApp& desktop) {
    // Held by reference so that both factories land in the table's own row and not in a copy.
    CDocTemplate& script = desktop.Template(TemplateRow::Script);
    script.SetDocumentFactory([] { return std::make_unique<CScriptDoc>(); });
    script.SetViewFactory(MakeScriptView);
    InstallViewerWindows(desktop);
    desktop.Template(TemplateRow::VideoSound).SetViewFactory(MakeInterView);
    desktop.Template(TemplateRow::MultiChannel).SetViewFactory(MakePackView);
    desktop.Template(TemplateRow::Conversion).SetViewFactory(MakeConvView);
    desktop.Template(TemplateRow::KovaParameters).SetViewFactory(MakeKovaView);
    desktop.Template(TemplateRow::XaParameters).SetViewFactory(MakeXaView);
    desktop.Template(TemplateRow::QMatrix).SetViewFactory(MakeQmtxView);
}
