// Renders the desktop's windows offscreen into PNG files, for the README and for
// looking at their layout. The program starts as tovix (or, with --older, as
// vantrel) starts from its command line, with the words after the directory:
//     QT_QPA_PLATFORM=offscreen tovix_screenshot [--older] docs [movie.avi ...]
// writes main-window.png (the windows as at start-up), conversion-window.png (an
// input typed, a target chosen), kova-parameters-window.png,
// xa-parameters-window.png, q-matrix-window.png, general-setting.png,
// about-box.png and, for the first video, sound file and script named,
// video-viewer.png (stepped a page on and encoded), sound-window.png and
// script-window.png.
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_application.h"
#include "app/vantrel_app.h"
#include "desktop/conversion/conv_view.h"
#include "desktop/desktop_start.h"
#include "desktop/framework/child_frame.h"
#include "desktop/framework/document.h"
#include "desktop/main_frame/about_dlg.h"
#include "desktop/main_frame/desktop_app.h"
#include "desktop/main_frame/general_dlg.h"
#include "desktop/main_frame/main_frame.h"
#include "desktop/viewers/video_view.h"
#include "older/vantrel_build.h"
#include "platform/build_variant.h"

namespace {

std::filesystem::path g_dir;

bool Save(QWidget* window, const char* name, bool fewColours = false) {
    if (!window) {
        std::fprintf(stderr, "tovix_screenshot: no window for %s\n", name);
        return false;
    }
    QApplication::processEvents();
    QImage image = window->grab().toImage();
    // A palette keeps a picture of video frames small; they are smooth enough.
    if (fewColours)
        image = image.convertToFormat(QImage::Format_Indexed8);
    return image.save(QString::fromStdString((g_dir / name).string()), "PNG");
}

// The window of the first document of row opened at start-up, or null.
CChildFrame* FirstWindow(CDesktopApp& desktop, DocumentKind row) {
    const auto documents = desktop.Template(row).Documents();
    return documents.empty() ? nullptr : documents.front()->Frames().front();
}

// The viewer of the first video opened at start-up, a page on and encoded; null
// when no video opened.
QWidget* EncodedViewer(CDesktopApp& desktop) {
    const auto videos = desktop.Template(DocumentKind::Video).Documents();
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

int Render(CDesktopApp& desktop) {
    desktop.MainFrame()->resize(900, 660);
    bool ok = Save(desktop.MainFrame(), "main-window.png");

    CChildFrame* conversion = theApp().Frame(WindowSlot::Conversion);
    if (auto* view = conversion ? dynamic_cast<CConvView*>(conversion->widget()) : nullptr) {
        // A conversion as a user sets it up: the input typed, the target chosen.
        view->m_in_edit->setText(QStringLiteral("clips/movie.avi"));
        view->OnInputNameChange();
        view->m_out_combo->setCurrentIndex(
            view->m_out_combo->findText(QStringLiteral("str (KOVA)")));
        view->OnOutputFormatChange();
    }
    ok = Save(conversion, "conversion-window.png") && ok;
    if (!desktop.Template(DocumentKind::Video).Documents().empty())
        ok = Save(EncodedViewer(desktop), "video-viewer.png", true) && ok;
    if (CChildFrame* sound = FirstWindow(desktop, DocumentKind::Sound))
        ok = Save(sound, "sound-window.png") && ok;
    if (CChildFrame* script = FirstWindow(desktop, DocumentKind::Script))
        ok = Save(script, "script-window.png") && ok;
    desktop.OnKovaParameters();
    ok = Save(theApp().Frame(WindowSlot::KovaParameters), "kova-parameters-window.png") && ok;
    desktop.OnXaParameters();
    ok = Save(theApp().Frame(WindowSlot::XaParameters), "xa-parameters-window.png") && ok;
    desktop.OnQMatrix();
    ok = Save(theApp().Frame(WindowSlot::QMatrix), "q-matrix-window.png") && ok;
    CGeneralDlg general(theApp(), desktop.MainFrame());
    general.UpdateData(false);
    general.adjustSize();
    ok = Save(&general, "general-setting.png") && ok;
    CAboutDlg about(desktop.MainFrame());
    about.adjustSize();
    ok = Save(&about, "about-box.png") && ok;
    return ok ? 0 : 1;
}

int RenderDesktop(CVantrelApp& app, const CommandLineScan& scan) {
    return RunDesktopThen(app, scan, Render);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> words(argv, argv + argc);
    const bool older = words.size() > 1 && std::string_view(words[1]) == "--older";
    if (older)
        words.erase(words.begin() + 1);
    if (words.size() < 2) {
        std::fprintf(stderr, "usage: tovix_screenshot [--older] output-directory [file...]\n");
        return 1;
    }
    g_dir = words[1];
    words.erase(words.begin() + 1);
    if (older)
        SelectVantrelBuild();
    else
        SetCurrentBuild(kTovixBuild);
    // A recent-file list of its own, so that the pictures do not show the user's.
    char config[] = "/tmp/tovix_screenshot-XXXXXX";
    if (!mkdtemp(config))
        return 1;
    setenv("XDG_CONFIG_HOME", config, 1);
    const int status = RunApplication(static_cast<int>(words.size()), words.data(), RenderDesktop);
    std::filesystem::remove_all(config);
    return status;
}
