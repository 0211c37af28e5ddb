// Renders a video viewer of the real program offscreen into a PNG file, for the
// README: the video named on the command line, stepped a few frames on and
// encoded, so that the preview shows beside the frame.
//     QT_QPA_PLATFORM=offscreen tovix_viewer_screenshot docs/video-viewer.png movie.avi
#include <QApplication>
#include <QImage>
#include <QMdiArea>
#include <QPushButton>
#include <QScrollBar>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/vantrel_app.h"
#include "desktop/framework/child_frame.h"
#include "desktop/framework/document.h"
#include "desktop/main_frame/desktop_app.h"
#include "desktop/main_frame/main_frame.h"
#include "desktop/viewers/video_view.h"
#include "platform/build_variant.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tovix_viewer_screenshot output.png video\n");
        return 1;
    }
    SetCurrentBuild(kTovixBuild);
    char name[] = "tovix";
    char* qtArgv[] = {name, nullptr};
    int qtArgc = 1;
    QApplication qt(qtArgc, qtArgv);
    std::setlocale(LC_NUMERIC, "C");
    const auto ini = std::filesystem::temp_directory_path() / "tovix_viewer_screenshot.ini";
    std::filesystem::remove(ini);
    CDesktopApp desktop(theApp(), ini);
    const std::vector<std::string> documents{argv[2]};
    if (!desktop.InitInstance(documents))
        return 1;
    const auto videos = desktop.Template(TemplateRow::Video).Documents();
    if (videos.empty())
        return 1;
    CChildFrame* frame = videos.front()->Frames().front();
    auto* view = dynamic_cast<CVideoView*>(frame->widget());
    if (!view)
        return 1;
    frame->ActivateFrame();
    view->ScrollBar()->triggerAction(QScrollBar::SliderPageStepAdd);
    view->EncodeButton()->click();
    QApplication::processEvents();
    // A palette keeps the picture small; the frames are smooth enough for it.
    const QImage image = frame->grab().toImage().convertToFormat(QImage::Format_Indexed8);
    std::filesystem::remove(ini);
    return image.save(QString::fromLocal8Bit(argv[1]), "PNG", 0) ? 0 : 1;
}
