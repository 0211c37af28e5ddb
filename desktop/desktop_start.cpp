#include "desktop/desktop_start.h"

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "app/run_application.h"
#include "app/vantrel_app.h"
#include "desktop/main_frame/desktop_app.h"
#include "platform/build_variant.h"

bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

int RunDesktop(CVantrelApp& app, const CommandLineScan& scan) {
    return RunDesktopThen(app, scan, [](CDesktopApp&) { return QApplication::exec(); });
}

int RunDesktopThen(CVantrelApp& app, const CommandLineScan& scan, const DesktopRun& run) {
    const char* program = CurrentBuild().programName;
    if (!DisplayAvailable()) {
        std::fprintf(stderr,
                     "%s: no display to open the main window on (DISPLAY is not set); "
                     "run scripts with %s -s script_file\n",
                     program, program);
        return kNoDesktopExitStatus;
    }
    // Qt never sees the user's words: it would take -platform, -style and the like.
    static char name[64];
    std::snprintf(name, sizeof name, "%s", program);
    static char* argv[] = {name, nullptr};
    static int argc = 1;
    QApplication qt(argc, argv);
    // Qt sets the user's locale; the core formats and reads numbers in the C locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Vantrel"));

    CDesktopApp desktop(app);
    if (!desktop.InitInstance(scan.documents))
        return 1;
    const int status = run(desktop);
    desktop.ExitInstance();
    return status;
}
