/*
 * Brings the desktop up in a fixed order: the display is probed, the environment and locale are
 * prepared around Qt's construction, then the application starts, runs and shuts down.
 */
#include "desktop/desktop_start.h"

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "app/desktop_module.h"
#include "app/run_application.h"
#include "app/vantrel_app.h"
#include "desktop/display_probe.h"
#include "desktop/main_frame/desktop_app.h"
#include "platform/build_variant.h"

int RunDesktop(CVantrelApp& app, const CommandLineScan& scan) {
    return RunDesktopThen(app, scan, [](CDesktopApp&) { return QApplication::exec(); });
}

// The entry is looked up by name, where no compiler compares types, so its signature is checked
// here.
static_assert(std::is_same_v<decltype(&TovixRunDesktop), DesktopEntry>);

extern "C" int TovixRunDesktop(CVantrelApp* app, const CommandLineScan* scan) {
    return RunDesktop(*app, *scan);
}

int RunDesktopThen(CVantrelApp& app, const CommandLineScan& scan, const DesktopRun& run) {
    const char* program = CurrentBuild().programName;
    const DisplayProbe display = ProbeDisplay();
    if (!display.reachable) {
        std::fprintf(stderr,
                     "%s: no display to open the main window on (%s); "
                     "run scripts with %s -s script_file\n",
                     program, display.why.c_str(), program);
        return kNoDesktopExitStatus;
    }
    // Qt reads this variable while QApplication is constructed, so it has to be set before that.
    if (!display.platform.empty())
        ::setenv("QT_QPA_PLATFORM", display.platform.c_str(), 1);
    // Qt never sees the user's words: it would take -platform, -style and the like.
    static char name[64];
    std::snprintf(name, sizeof name, "%s", program);
    static char* argv[] = {name, nullptr};
    // QApplication keeps references to argc and argv, so they must outlive it; hence static.
    static int argc = 1;
    QApplication qt(argc, argv);
    // Qt sets the user's locale; the core formats and reads numbers in the C locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Vantrel"));

    CDesktopApp desktop(app);
    // A failed start returns 1 without run or ExitInstance.
    if (!desktop.InitInstance(scan.documents))
        return 1;
    const int status = run(desktop);
    desktop.ExitInstance();
    return status;
}
