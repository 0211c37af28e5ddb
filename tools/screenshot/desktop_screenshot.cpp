// Renders the main window offscreen into a PNG file, for the README:
//     QT_QPA_PLATFORM=offscreen tovix_screenshot docs/main-window.png
#include <QApplication>
#include <QImage>
#include <clocale>
#include <cstdio>
#include <filesystem>

#include "app/vantrel_app.h"
#include "desktop/main_frame/desktop_app.h"
#include "desktop/main_frame/main_frame.h"
#include "platform/build_variant.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tovix_screenshot output.png\n");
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
    if (!desktop.InitInstance({}))
        return 1;
    desktop.MainFrame()->resize(720, 480);
    QApplication::processEvents();
    const QImage image = desktop.MainFrame()->grab().toImage();
    std::filesystem::remove(ini);
    return image.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
