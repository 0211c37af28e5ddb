// Renders the Conversion window and the three parameter windows offscreen into PNG
// files, for the README and for looking at their layout:
//     QT_QPA_PLATFORM=offscreen tovix_window_screenshots docs
// writes conversion-window.png, kova-parameters-window.png, xa-parameters-window.png
// and q-matrix-window.png there.
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <clocale>
#include <cstdio>
#include <filesystem>

#include "app/vantrel_app.h"
#include "desktop/conversion/conv_view.h"
#include "desktop/framework/child_frame.h"
#include "desktop/main_frame/desktop_app.h"
#include "platform/build_variant.h"

namespace {

bool Save(QWidget* window, const std::filesystem::path& file) {
    QApplication::processEvents();
    return window->grab().toImage().save(QString::fromStdString(file.string()), "PNG");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tovix_window_screenshots output-directory\n");
        return 1;
    }
    SetCurrentBuild(kTovixBuild);
    char name[] = "tovix";
    char* qtArgv[] = {name, nullptr};
    int qtArgc = 1;
    QApplication qt(qtArgc, qtArgv);
    std::setlocale(LC_NUMERIC, "C");
    const auto ini = std::filesystem::temp_directory_path() / "tovix_window_screenshots.ini";
    std::filesystem::remove(ini);
    CDesktopApp desktop(theApp(), ini);
    if (!desktop.InitInstance({}))
        return 1;
    const std::filesystem::path dir = argv[1];
    CChildFrame* conversion = theApp().Frame(WindowSlot::Conversion);
    // A conversion as a user sets it up: the input typed, the target chosen.
    auto* view = static_cast<CConvView*>(conversion->widget());
    view->m_in_edit->setText(QStringLiteral("clips/movie.avi"));
    view->OnInputNameChange();
    view->m_out_combo->setCurrentIndex(view->m_out_combo->findText(QStringLiteral("str (KOVA)")));
    view->OnOutputFormatChange();
    bool ok = Save(conversion, dir / "conversion-window.png");
    desktop.OnKovaParameters();
    ok = Save(theApp().Frame(WindowSlot::KovaParameters), dir / "kova-parameters-window.png") && ok;
    desktop.OnXaParameters();
    ok = Save(theApp().Frame(WindowSlot::XaParameters), dir / "xa-parameters-window.png") && ok;
    desktop.OnQMatrix();
    ok = Save(theApp().Frame(WindowSlot::QMatrix), dir / "q-matrix-window.png") && ok;
    std::filesystem::remove(ini);
    return ok ? 0 : 1;
}
