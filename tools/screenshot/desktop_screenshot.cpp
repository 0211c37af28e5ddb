// Renders the main window offscreen into a PNG file, for the README; given a video,
// its viewer instead, stepped a few frames on and encoded so that the preview
// shows beside the frame:
//     QT_QPA_PLATFORM=offscreen tovix_screenshot docs/main-window.png
//     QT_QPA_PLATFORM=offscreen tovix_screenshot docs/video-viewer.png movie.avi
#include <QApplication>
#include <QImage>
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

namespace {
// The viewer of the video opened at start-up, with the Encode preview; null when
// the video did not open.
QWidget* EncodedViewer(CDesktopApp& desktop) {
    const auto videos = desktop.Template(TemplateRow::Video).Documents();
    if (videos.empty())
        return nullptr;
    CChildFrame* frame = videos.front()->Frames().front();
    auto* view = dynamic_cast<CVideoView*>(frame->widget());
    if (!view)
        return nullptr;
    frame->ActivateFrame();
    view->ScrollBar()->triggerAction(QScrollBar::SliderPageStepAdd);
    view->EncodeButton()->click();
    return frame;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: tovix_screenshot output.png [video]\n");
        return 1;
    }
    SetCurrentBuild(kTovixBuild);
    char name[] = "tovix";
    char* qtArgv[] = {name, nullptr};
    int qtArgc = 1;
    QApplication qt(qtArgc, qtArgv);
    std::setlocale(LC_NUMERIC, "C");
    // A recent-file list of its own, so that the picture does not show the user's.
    const auto ini = std::filesystem::temp_directory_path() / "tovix_screenshot.ini";
    std::filesystem::remove(ini);
    CDesktopApp desktop(theApp(), ini);
    std::vector<std::string> documents;
    if (argc == 3)
        documents.emplace_back(argv[2]);
    if (!desktop.InitInstance(documents))
        return 1;
    desktop.MainFrame()->resize(720, 480);
    QWidget* shown = documents.empty() ? desktop.MainFrame() : EncodedViewer(desktop);
    if (!shown)
        return 1;
    QApplication::processEvents();
    QImage image = shown->grab().toImage();
    // A palette keeps the viewer's picture small; its frames are smooth enough.
    if (!documents.empty())
        image = image.convertToFormat(QImage::Format_Indexed8);
    std::filesystem::remove(ini);
    return image.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
